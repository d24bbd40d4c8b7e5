#pragma once

#include <QObject>

struct WindowUi;
class QMainWindow;
class TcpController;
class TrafficRecord;

// The TCPIP page: the address and port fields take effect when left or on Enter, the lamps connect
// and disconnect, and what the connection does is shown in the status bar and the record.
class TcpPage : public QObject
{
    Q_OBJECT
public:
    TcpPage(QMainWindow* window, const WindowUi& ui, TcpController* tcp, TrafficRecord* record);

    // Applies the fields as they stand now; a value already in use changes nothing.
    void ApplyAddress();
    void ApplyPort();

signals:
    // The connection or an attempt at one changed, or failed.
    void StatusChanged();
    // A connection failed: the repeat run ends with its box.
    void Failed();

private:
    QMainWindow* window;
    const WindowUi& ui;
    TcpController* tcp;
};
