#pragma once

class QFont;
class QWidget;
struct WindowUi;

// Builds the find bar's controls into ui and returns the bar, hidden.
QWidget* BuildFindBar(WindowUi& ui, const QFont& patternFont);
