#include "app/SettingsFile.h"

#include "rules/SettingsText.h"
#include "rules/TesterError.h"
#include "sending/SmallFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// What the window writes always reads back: the file writes a character in at most four bytes
// (a control character followed by a hex digit takes "\x1" and "\x61"), so the twelve quick-send
// buttons at their longest take under 5 MiB, and the other settings, each a line edit of at most
// 32767 characters, far less than the rest. Anything bigger is not this program's file.
constexpr std::size_t LargestSettingsFile = 8 * 1024 * 1024;

// Links are followed as far as any system follows them; a chain longer than that is a loop.
constexpr int LongestLinkChain = 40;

QString SystemText(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

[[noreturn]] void CannotWrite(const QString& path, const QString& reason)
{
    throw TesterError(QStringLiteral("Cannot write the settings file %1: %2").arg(path, reason));
}

// The file a link leads to, so that a settings file kept elsewhere and linked in (a folder of
// dotfiles) is written where it lives and the link stays; the path itself when it is no link.
QString LinkedFile(const QString& path)
{
    QFileInfo file(path);
    for (int step = 0; step < LongestLinkChain && file.isSymLink(); ++step)
        file.setFile(file.symLinkTarget());
    if (file.isSymLink())
        CannotWrite(path, QStringLiteral("its links lead round in a circle"));
    return file.absoluteFilePath();
}

// Replaces the file at path with bytes as the file systems allow it to happen at once: written in
// full beside it and synced, then renamed over it, so that a reader or a crash meets the old file
// or the new one, never half of one. The file keeps its permissions. The temporary name does not
// grow with the file's (as QSaveFile's does): a name at the file system's limit leaves no room for
// a suffix.
void ReplaceFile(const QString& shownPath, const QString& path, const std::string& bytes)
{
    const QFileInfo existing(path);
    QTemporaryFile beside(existing.absolutePath() + QStringLiteral("/.settings-XXXXXX"));
    if (!beside.open())
        CannotWrite(shownPath, beside.errorString());
    if (existing.exists() && !beside.setPermissions(existing.permissions()))
        CannotWrite(shownPath, beside.errorString());
    if (beside.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !beside.flush())
        CannotWrite(shownPath, beside.errorString());
    if (::fsync(beside.handle()) != 0)
        CannotWrite(shownPath, SystemText(errno));
    if (std::rename(
            QFile::encodeName(beside.fileName()).constData(), QFile::encodeName(path).constData())
        != 0)
        CannotWrite(shownPath, SystemText(errno));
    // Renamed away: nothing is left behind to remove.
    beside.setAutoRemove(false);
}

} // namespace

QString SettingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/plimtor-tester/settings.ini");
}

SettingsRead ReadSettingsFile(const QString& path, const QStringList& keys)
{
    SettingsRead read;
    const SmallFileRead file =
        ReadSmallRegularFile(QFile::encodeName(path).toStdString(), LargestSettingsFile);
    switch (file.outcome) {
    case SmallFileRead::Outcome::Read:
        break;
    case SmallFileRead::Outcome::NotRegularFile:
        read.fault = QStringLiteral("it is not a regular file");
        read.mayWrite = false;
        return read;
    case SmallFileRead::Outcome::TooLarge:
        read.fault = QStringLiteral("it is larger than 8 MiB");
        read.mayWrite = false;
        return read;
    case SmallFileRead::Outcome::CannotOpen:
        if (file.errorNumber == ENOENT) {
            // A link to nothing is the user's to mend: it is not replaced with a file.
            if (QFileInfo(path).isSymLink()) {
                read.fault = QStringLiteral("it is not a regular file");
                read.mayWrite = false;
            }
            return read;
        }
        [[fallthrough]];
    case SmallFileRead::Outcome::CannotRead:
        read.fault = QStringLiteral("it cannot be read: %1").arg(SystemText(file.errorNumber));
        return read;
    }
    const SettingsTextRead text = ParseSettingsText(file.contents);
    if (!text.wellFormed) {
        read.fault = QStringLiteral("it is not in the settings format");
        return read;
    }
    QStringList wrongType;
    for (const QString& key : keys) {
        const auto value = text.values.find(key.toStdU16String());
        if (value == text.values.end())
            continue;
        // A list (a value with an unquoted comma) or a stored object is no setting of this
        // window.
        if (!value->second.isText) {
            wrongType << key;
            continue;
        }
        read.values.insert(key, QString::fromStdU16String(value->second.text));
    }
    if (!wrongType.isEmpty())
        read.fault = QStringLiteral("these values are of the wrong type: %1")
                         .arg(wrongType.join(QStringLiteral(", ")));
    return read;
}

void WriteSettingsFile(const QString& path, const SettingValues& values)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        CannotWrite(path, QStringLiteral("its folder cannot be made"));
    std::map<std::u16string, std::u16string> texts;
    for (auto value = values.cbegin(); value != values.cend(); ++value)
        texts.emplace(value.key().toStdU16String(), value.value().toStdU16String());
    ReplaceFile(path, LinkedFile(path), FormatSettingsText(texts));
}
