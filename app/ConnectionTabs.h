#pragma once

#include "app/SettingKeys.h"
#include "links/LinkKind.h"

#include <QTabWidget>

class SerialPage;
class TcpPage;

// The connection pages, Serial and TCPIP: the page in front is the link the user works with.
class ConnectionTabs : public QTabWidget, public SettingsOwner
{
    Q_OBJECT
public:
    ConnectionTabs(SerialPage* serialPage, TcpPage* tcpPage, QWidget* parent = nullptr);

    // The kind of link whose page is in front.
    LinkKind KindInFront() const;
    void BringToFront(LinkKind kind);

    QStringList SettingNames() const override { return keys.Keys(); }
    void TakeSettings(SettingValues& values) const override { keys.TakeInto(values); }
    QStringList PutSettings(const SettingValues& values) override { return keys.Put(values); }

private:
    SerialPage* serialPage;
    TcpPage* tcpPage;
    SettingKeys keys;
};

// The column left of the traffic view: the display mode and the framing over the connection
// pages, which take the height left.
QWidget* BuildSettingsColumn(QWidget* displayMode, QWidget* framing, ConnectionTabs* connection);
