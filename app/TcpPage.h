#pragma once

#include "app/SettingKeys.h"

#include <QWidget>

class ModemLinesRow;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class TcpController;
class TrafficRecord;

// The TCPIP page: the role, the address and port fields take effect when left or on Enter, the
// lamps connect and disconnect (or start and stop listening), and what the link does is shown in
// the status bar and the record.
class TcpPage : public QWidget, public SettingsOwner
{
    Q_OBJECT
public:
    // Boxes about the page are shown over window.
    TcpPage(QWidget* window, TcpController* tcp, TrafficRecord* record, QWidget* parent = nullptr);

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

    // Shows the lamp of a link that is up (or a server listening), or of one that is down.
    void SetLamp(bool connected);
    // Puts the modem lines of a far port beside the lamp.
    void HoldModemLines(ModemLinesRow& row);

    QStringList SettingNames() const override { return keys.Keys(); }
    void TakeSettings(SettingValues& values) const override { keys.TakeInto(values); }
    QStringList PutSettings(const SettingValues& values) override { return keys.Put(values); }

signals:
    // The connection or an attempt at one changed, or failed.
    void StatusChanged();
    // What the status bar says of the link meanwhile (the server being connected to).
    void StatusTextChanged(const QString& text);
    // A connection failed: the repeat run ends with its box.
    void Failed();

private:
    void BuildControls();
    void BindKeys();
    void FollowRole();
    // Swaps the address box to the role's address, and its label.
    void ShowRole(bool server);

    QWidget* window;
    TcpController* tcp;
    // Whether the link connects to a server or listens for a peer to call in.
    QLabel* lblTcpRole;
    QComboBox* cbTcpRole;
    // As a server: a second peer takes the first one's place, rather than being closed at once.
    QCheckBox* chkTcpReplacePeer;
    QLabel* lblTCPIPAddress;
    QLineEdit* edtIPAddress;
    QLabel* lblIPPort;
    QLineEdit* edtIPPort;
    // Raw TCP, or RFC 2217 in front of a serial-over-network server.
    QLabel* lblTcpProtocol;
    QComboBox* cbTcpProtocol;
    QToolButton* btnTCPIPNotConnected;
    QToolButton* btnTCPIPConnected;
    // The lamps, and the far port's modem lines beside them under port control.
    QHBoxLayout* lampRow = nullptr;
    SettingKeys keys;
    bool serverShown = false;
    // The address of the role the box does not show.
    QString hiddenAddress = QLatin1String(DefaultListenAddress);
};
