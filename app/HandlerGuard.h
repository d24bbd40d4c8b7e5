#pragma once

#include "app/MessageBoxes.h"

#include <QString>
#include <exception>

// Runs one handler; an error it raises ends it and is shown in the standard error box, so no
// exception ever reaches Qt's signal machinery or event loop.
template <typename Handler> void RunGuarded(QWidget* parent, Handler&& handler) noexcept
{
    try {
        handler();
    } catch (const std::exception& error) {
        ShowErrorBox(parent, QString::fromStdString(error.what()));
    } catch (...) {
        ShowErrorBox(parent, QStringLiteral("Unknown error"));
    }
}
