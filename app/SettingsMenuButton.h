#pragma once

#include <QToolButton>

// The settings' menu beside Log: the profiles, and Reset settings. It only asks: the window does
// what each entry stands for.
class SettingsMenuButton : public QToolButton
{
    Q_OBJECT
public:
    explicit SettingsMenuButton(QWidget* parent = nullptr);

signals:
    void SaveProfileRequested();
    void OpenProfileRequested();
    void ResetRequested();
};
