#pragma once

#include <QList>
#include <QString>

// A port the port list offers: the path that goes into the box, and what identifies the device.
struct DiscoveredPort
{
    QString path;
    QString description;
};

// Where ports are looked for beyond what QSerialPortInfo finds; tests point these elsewhere.
struct PortSources
{
    QString byIdDirectory = QStringLiteral("/dev/serial/by-id");
    QString pseudoTerminalDirectory = QStringLiteral("/dev/pts");
};

// "COM1".."COM10", then every serial port on the machine with its stable /dev/serial/by-id names
// after it, then the pseudo-terminals this user may open. Read afresh at every call.
QList<DiscoveredPort> DiscoverPorts(const PortSources& sources = {});

// The name in byIdDirectory that leads to the device at path now, or path itself when none does:
// what stays the same when the device goes away and comes back.
QString StableIdentity(const QString& path, const QString& byIdDirectory);
