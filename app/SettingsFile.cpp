#include "app/SettingsFile.h"

#include "rules/TesterError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// What the window writes always reads back: the INI format writes a character in at most four
// bytes (a control character followed by a hex digit takes "\x1" and "\x61"), so the twelve
// quick-send buttons at their longest take under 5 MiB, and the other settings, each a line edit
// of at most 32767 characters, far less than the rest. Anything bigger is not this program's file.
constexpr qint64 LargestSettingsFile = 8 * 1024 * 1024;

} // namespace

QString SettingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/plimtor-tester/settings.ini");
}

SettingsRead ReadSettingsFile(const QString& path, const QStringList& keys)
{
    SettingsRead read;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return read;
    // Opening a FIFO would hold the window until something writes to it.
    if (!info.isFile()) {
        read.fault = QStringLiteral("it is not a regular file");
        read.mayWrite = false;
        return read;
    }
    if (info.size() > LargestSettingsFile) {
        read.fault = QStringLiteral("it is larger than 8 MiB");
        read.mayWrite = false;
        return read;
    }
    // QSettings keeps what it parsed of a path for the process, and a second reading of an
    // unchanged file would neither see it again nor say it is unparsable: each reading parses a
    // copy of its own.
    QFile file(path);
    QTemporaryFile copy(QDir::temp().filePath(QStringLiteral("plimtor-tester-settings-XXXXXX")));
    if (!file.open(QIODevice::ReadOnly) || !copy.open()
        || copy.write(file.read(LargestSettingsFile)) < 0 || !copy.flush()) {
        read.fault = QStringLiteral("it cannot be read");
        return read;
    }
    copy.close();
    QSettings settings(copy.fileName(), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        read.fault = settings.status() == QSettings::FormatError
            ? QStringLiteral("it is not in the settings format")
            : QStringLiteral("it cannot be read");
        return read;
    }
    QStringList wrongType;
    for (const QString& key : keys) {
        if (!settings.contains(key))
            continue;
        const QVariant value = settings.value(key);
        // A list (a value with an unquoted comma) or a stored variant is no setting of this
        // window.
        if (value.typeId() != QMetaType::QString) {
            wrongType << key;
            continue;
        }
        read.values.insert(key, value.toString());
    }
    if (!wrongType.isEmpty())
        read.fault = QStringLiteral("these values are of the wrong type: %1")
                         .arg(wrongType.join(QStringLiteral(", ")));
    return read;
}

void WriteSettingsFile(const QString& path, const SettingValues& values)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw TesterError(
            QStringLiteral("Cannot write the settings file %1: its folder cannot be made")
                .arg(path));
    // Written beside the file and then put in its place: QSettings would merge the values into
    // what the file holds, and a file it cannot parse it never writes at all; a reader meanwhile
    // sees the old file or the new one, never half of one.
    // Its name does not grow with the file's: a name already at the file system's limit would
    // leave no room for a suffix.
    QTemporaryFile beside(QFileInfo(path).absolutePath() + QStringLiteral("/.settings-XXXXXX"));
    if (!beside.open())
        throw TesterError(QStringLiteral("Cannot write the settings file %1: %2")
                              .arg(path, beside.errorString()));
    beside.close();
    beside.setAutoRemove(false);
    const QString written = beside.fileName();
    {
        QSettings settings(written, QSettings::IniFormat);
        for (auto value = values.cbegin(); value != values.cend(); ++value)
            settings.setValue(value.key(), value.value());
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            QFile::remove(written);
            throw TesterError(QStringLiteral("Cannot write the settings file %1").arg(path));
        }
    }
    if (std::rename(QFile::encodeName(written).constData(), QFile::encodeName(path).constData())
        != 0) {
        const int error = errno;
        QFile::remove(written);
        throw TesterError(QStringLiteral("Cannot write the settings file %1: %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
}
