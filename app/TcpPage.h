#pragma once

#include <QObject>

struct WindowUi;
class QMainWindow;
class TcpController;
class TrafficRecord;

// The TCPIP page: the role, the address and port fields take effect when left or on Enter, the
// lamps connect and disconnect (or start and stop listening), and what the link does is shown in
// the status bar and the record.
class TcpPage : public QObject
{
    Q_OBJECT
public:
    TcpPage(QMainWindow* window, const WindowUi& ui, TcpController* tcp, TrafficRecord* record);

    // Applies the fields as they stand now; a value already in use changes nothing.
    void ApplyAddress();
    void ApplyPort();
    // Shows the role, address and port the link was given without the fields (the command line,
    // a script); nothing moves.
    void ShowEndpoint();

    // The address box serves both roles: it shows the address of the role chosen and keeps the
    // other one's, so that switching back finds what was typed.
    QString ClientAddress() const;
    void SetClientAddress(const QString& text);
    QString ListenAddress() const;
    void SetListenAddress(const QString& text);

    // Where a server listens when nothing else is said: any address.
    static constexpr const char* DefaultListenAddress = "0.0.0.0";

signals:
    // The connection or an attempt at one changed, or failed.
    void StatusChanged();
    // A connection failed: the repeat run ends with its box.
    void Failed();

private:
    void FollowRole();
    // Swaps the address box to the role's address, and its label.
    void ShowRole(bool server);

    QMainWindow* window;
    const WindowUi& ui;
    TcpController* tcp;
    bool serverShown = false;
    // The address of the role the box does not show.
    QString hiddenAddress = QLatin1String(DefaultListenAddress);
};
