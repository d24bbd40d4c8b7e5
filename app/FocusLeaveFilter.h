#pragma once

#include <QObject>
#include <functional>

// Calls its handler every time the watched field loses the focus to another control, whether or not
// its text changed. Focus lost because the whole window was deactivated (a message box, another
// program) or to a pop-up is not leaving the field.
class FocusLeaveFilter : public QObject
{
    Q_OBJECT
public:
    FocusLeaveFilter(QObject* field, std::function<void()> onLeave);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> leaveHandler;
};
