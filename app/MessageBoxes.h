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

// Every box of the program goes through the two functions above. With a catcher set, each box is
// handed to it and answered with OK at once, instead of being shown; an empty catcher shows boxes
// again. For running the window where no one can answer.
using BoxCatcherFunction = std::function<void(const BoxShown&)>;
void SetBoxCatcher(BoxCatcherFunction catcher);
