#include "app/QuickSendFileIo.h"

#include "sending/SmallFile.h"
#include "rules/TesterError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

TesterError NotRegularFile(const QString& path)
{
    return TesterError(
        QStringLiteral("\"%1\" is not a regular file: quick-send buttons are kept in a file.")
            .arg(path));
}

TesterError TooLarge(const QString& path)
{
    return TesterError(
        QStringLiteral("\"%1\" is larger than %2 bytes: it holds no quick-send buttons.")
            .arg(path)
            .arg(QuickSendFileLimit));
}

} // namespace

QuickSendItems ReadQuickSendFile(const QString& path)
{
    const SmallFileRead file = ReadSmallRegularFile(
        QFile::encodeName(path).toStdString(), std::size_t(QuickSendFileLimit));
    switch (file.outcome) {
    case SmallFileRead::Outcome::Read:
        break;
    case SmallFileRead::Outcome::NotRegularFile:
        throw NotRegularFile(path);
    case SmallFileRead::Outcome::TooLarge:
        throw TooLarge(path);
    case SmallFileRead::Outcome::CannotOpen:
        throw TesterError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(path, qt_error_string(file.errorNumber)));
    case SmallFileRead::Outcome::CannotRead:
        throw TesterError(QStringLiteral("Cannot read file \"%1\". %2")
                              .arg(path, qt_error_string(file.errorNumber)));
    }
    const std::string& contents = file.contents;
    QuickSendFileParse parse = ParseQuickSendFile(contents);
    if (parse.error)
        throw TesterError(QStringLiteral("\"%1\", line %2: %3. No button was changed.")
                              .arg(path)
                              .arg(parse.error->line)
                              .arg(QString::fromStdString(parse.error->reason)));
    return parse.buttons;
}

void WriteQuickSendFile(const QString& path, const QuickSendItems& buttons)
{
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isFile())
        throw NotRegularFile(path);
    const std::string text = FormatQuickSendFile(buttons);
    // Unbuffered, so that a write cut short (a full disk) shows in its count.
    QSaveFile file(existing.isSymLink() ? existing.symLinkTarget() : path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        || file.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw TesterError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason));
    }
    if (!file.commit())
        throw TesterError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
}
