#pragma once

#include <QString>

class QWidget;

// The box for failures the user must act on: fixed text, empty title, one OK button.
void ShowNoticeBox(QWidget* parent, const QString& text);

// The standard error box for an error that ended a handler.
void ShowErrorBox(QWidget* parent, const QString& message);
