#pragma once

class QMainWindow;
class QStatusBar;
class QWidget;

// The pages that build their own controls, as the window lays them out.
struct WindowPages
{
    // Over Log, in the column left of the send box.
    QWidget* displayControls = nullptr;
    QWidget* logPanel = nullptr;
    QWidget* settingsButton = nullptr;
    QWidget* send = nullptr;
    QWidget* quickSend = nullptr;
    // Display mode, delimiter and the connection pages, left of the traffic.
    QWidget* settingsColumn = nullptr;
    QWidget* record = nullptr;
    QStatusBar* statusBar = nullptr;
};

// Names the window, gives it its first place and size, and lays the pages out in it, which takes
// them over.
void LayOutWindow(QMainWindow& window, const WindowPages& pages);
