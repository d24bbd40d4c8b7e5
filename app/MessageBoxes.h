#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

// A box as the program asked for it.
struct BoxShown
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    // Whether the window it belongs to was on screen when it was asked for.
    bool ownerShown = false;
};

// The box for failures the user must act on: fixed text, empty title, one OK button.
void ShowNoticeBox(QWidget* parent, const QString& text);

// The standard error box for an error that ended a handler.
void ShowErrorBox(QWidget* parent, const QString& message);

// The standard error box, asked for once the handler under way has returned: for what a link or a
// send says, whose record (a line, a link event) is kept after the handler that hears of it first.
void PostErrorBox(QWidget* parent, const QString& message);

// Boxes are modal but return at once: no box runs an event loop inside the handler that asks for
// it. Every box of the program goes through ShowNoticeBox and ShowErrorBox. With a catcher set,
// each box is handed to it and answered with OK at once, instead of being shown; an empty catcher
// shows boxes again. For running the window where no one can answer.
using BoxCatcherFunction = std::function<void(const BoxShown&)>;
void SetBoxCatcher(BoxCatcherFunction catcher);
