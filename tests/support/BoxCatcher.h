#pragma once

#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

// Keeps modal message boxes from stopping a test: every box that shows is recorded and accepted.
class BoxCatcher : public QObject
{
    Q_OBJECT
public:
    struct Box
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        // Whether the window it belongs to was on screen while it showed.
        bool ownerShown = false;
    };

    BoxCatcher();

    QList<Box> boxes;
    QStringList Texts() const;
    void Clear() { boxes.clear(); }

private:
    void AcceptVisibleBoxes();
    QTimer poll;
};
