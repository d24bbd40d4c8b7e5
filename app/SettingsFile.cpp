#include "app/SettingsFile.h"

#include "rules/SettingsText.h"
#include "rules/TesterError.h"
#include "sending/SmallFile.h"
#include "sending/UserFileReplacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

namespace {

// What the window writes always reads back: the file writes a character in at most four bytes
// (a control character followed by a hex digit takes "\x1" and "\x61"), so the twelve quick-send
// buttons at their longest take under 5 MiB, and the other settings, each a line edit of at most
// 32767 characters, far less than the rest. Anything bigger is not this program's file.
constexpr std::size_t LargestSettingsFile = 8 * 1024 * 1024;

QString SystemText(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

[[noreturn]] void CannotWrite(const QString& path, const QString& reason)
{
    throw TesterError(QStringLiteral("Cannot write the settings file %1: %2").arg(path, reason));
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
    const std::string text = FormatSettingsText(texts);
    const UserFileReplacement replaced =
        ReplaceUserFile(path, QByteArrayView(text.data(), qsizetype(text.size())));
    if (replaced.notRegularFile)
        CannotWrite(path, QStringLiteral("it is not a regular file"));
    if (!replaced.failure.isEmpty())
        CannotWrite(path, replaced.failure);
}
