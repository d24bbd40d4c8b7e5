/*
 * Builds the port list from fixed COM names, the serial ports Qt finds and the pseudo-terminals,
 * and looks up the stable name of one device. DiscoverPorts reads the stable names once and uses
 * them up: each goes right after the device it leads to, and what is left ends the list. Devices
 * are matched by canonical path, so links have to be resolved before they are compared.
 */
#include "links/PortDiscovery.h"

#include "rules/PortDescription.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int PortNumberLimit = 10;

QString Describe(const QSerialPortInfo& info)
{
    PortIdentity identity;
    identity.product = info.description().toStdString();
    identity.manufacturer = info.manufacturer().toStdString();
    // An identifier is set only when Qt has one, so a missing one isn't passed on as the number 0.
    if (info.hasVendorIdentifier())
        identity.vendorId = info.vendorIdentifier();
    if (info.hasProductIdentifier())
        identity.productId = info.productIdentifier();
    identity.serialNumber = info.serialNumber().toStdString();
    return QString::fromStdString(DescribePort(identity));
}

// The by-id names, each with the device it names now.
QList<std::pair<QString, QString>> StableNames(const QString& directory)
{
    QList<std::pair<QString, QString>> names;
    const QDir byId(directory);
    for (const QFileInfo& link : byId.entryInfoList(QDir::System | QDir::Files, QDir::Name)) {
        const QString device = link.canonicalFilePath();
        // A link whose target is gone has an empty canonical path and is dropped, so no entry here
        // has an empty device.
        if (!device.isEmpty())
            names.append({ link.absoluteFilePath(), device });
    }
    return names;
}

// Pseudo-terminals stand in for devices (a simulator's end of a line); only those this user may
// open are offered, and not the terminal the program itself runs in.
QStringList PseudoTerminals(const QString& directory, const QStringList& taken)
{
    QStringList ownTerminals;
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        // ttyname gives null for a descriptor that is no terminal, such as redirected output, so
        // all three standard descriptors are tried.
        if (const char* name = ::ttyname(descriptor))
            ownTerminals << QFileInfo(QString::fromLocal8Bit(name)).canonicalFilePath();
    }
    QList<int> numbers;
    for (const QString& entry : QDir(directory).entryList(QDir::System | QDir::Files)) {
        bool numeric = false;
        const int number = entry.toInt(&numeric);
        // Entries that aren't numbers, such as ptmx, are no terminals to offer.
        if (numeric)
            numbers << number;
    }
    // Sorted as numbers, so 2 comes before 10; as text it would come after.
    std::sort(numbers.begin(), numbers.end());
    QStringList paths;
    for (int number : numbers) {
        const QString path = QDir(directory).filePath(QString::number(number));
        const QByteArray name = path.toLocal8Bit();
        if (ownTerminals.contains(path) || taken.contains(path)
            || ::faccessat(AT_FDCWD, name.constData(), R_OK | W_OK, AT_EACCESS) != 0)
            continue;
        paths << path;
    }
    return paths;
}

} // namespace

QList<DiscoveredPort> DiscoverPorts(const PortSources& sources)
{
    QList<DiscoveredPort> ports;
    // Offered whether or not such a port exists, with nothing to describe it.
    for (int number = 1; number <= PortNumberLimit; ++number)
        ports.append({ QStringLiteral("COM%1").arg(number), QString() });

    QList<std::pair<QString, QString>> stableNames = StableNames(sources.byIdDirectory);
    QStringList listed;
    const auto addStableNamesOf = [&](const QString& device, const QString& description) {
        for (auto name = stableNames.begin(); name != stableNames.end();) {
            if (name->second != device) {
                ++name;
                continue;
            }
            // A stable name shows its device too: description "pseudo-terminal" and device
            // /dev/pts/3 give "pseudo-terminal · /dev/pts/3".
            ports.append({ name->first,
                description.isEmpty() ? device : description + QStringLiteral(" · ") + device });
            // erase gives the next entry, so the loop steps on by itself only past a name that
            // doesn't match.
            name = stableNames.erase(name);
        }
    };
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString description = Describe(info);
        ports.append({ info.systemLocation(), description });
        listed << info.systemLocation();
        addStableNamesOf(QFileInfo(info.systemLocation()).canonicalFilePath(), description);
    }
    for (const QString& path : PseudoTerminals(sources.pseudoTerminalDirectory, listed)) {
        const QString description = QStringLiteral("pseudo-terminal");
        ports.append({ path, description });
        addStableNamesOf(path, description);
    }
    // A stable name for a device found no other way still names a device that is there.
    for (const auto& [name, device] : stableNames)
        ports.append({ name, device });
    return ports;
}

QString StableIdentity(const QString& path, const QString& byIdDirectory)
{
    // Empty when nothing is at path; no stable name has an empty device, so path then comes back
    // unchanged. Where several names lead to one device, the first in name order is taken.
    const QString device = QFileInfo(path).canonicalFilePath();
    for (const auto& [name, target] : StableNames(byIdDirectory)) {
        if (target == device)
            return name;
    }
    return path;
}
