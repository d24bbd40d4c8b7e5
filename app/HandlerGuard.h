#pragma once

#include "app/FocusLeaveFilter.h"
#include "app/MessageBoxes.h"

#include <QObject>
#include <QString>
#include <exception>
#include <type_traits>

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

// Connects signal to handler, run through the guard with its boxes over window; the connection
// ends with context.
template <typename Sender, typename Signal, typename Handler>
void BindGuarded(QWidget* window, Sender* sender, Signal signal, QObject* context, Handler handler)
{
    QObject::connect(sender, signal, context, [window, handler](const auto&... arguments) {
        RunGuarded(window, [&] {
            // A handler may take the signal's arguments, or none of them.
            if constexpr (std::is_invocable_v<const Handler&, decltype(arguments)...>)
                handler(arguments...);
            else
                handler();
        });
    });
}

// Runs handler through the guard every time field loses the focus to another control.
template <typename Handler> void OnLeave(QWidget* window, QWidget* field, Handler handler)
{
    new FocusLeaveFilter(field, [window, handler] { RunGuarded(window, handler); });
}
