/*
 * Builds a tool button whose menu opens at the press, and turns each chosen entry into one of the
 * button's own signals.
 */
#include "app/SettingsMenuButton.h"

#include <QAction>
#include <QMenu>

SettingsMenuButton::SettingsMenuButton(QWidget* parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("btnSettings"));
    setText(QStringLiteral("≡"));
    setToolTip(QStringLiteral("Settings: profiles, and the defaults"));
    setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(this);
    const auto entry = [this, menu](const QString& text, const char* name, auto request) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        // The request is captured by value because it is used long after entry has returned. The
        // lambda also drops the checked flag of triggered, which the request signals do not take.
        connect(action, &QAction::triggered, this, [this, request] { emit(this->*request)(); });
    };
    entry(QStringLiteral("Save profile as…"), "actSaveProfile",
        &SettingsMenuButton::SaveProfileRequested);
    entry(QStringLiteral("Open profile…"), "actOpenProfile",
        &SettingsMenuButton::OpenProfileRequested);
    menu->addSeparator();
    entry(
        QStringLiteral("Reset settings"), "actResetSettings", &SettingsMenuButton::ResetRequested);
    setMenu(menu);
}
