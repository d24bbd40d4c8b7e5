/*
 * Reads quick-send buttons from a file and writes them to one, turning each failure into a
 * TesterError whose text names the path. Reading goes through a size-limited read and then the
 * parser; writing formats all the buttons first and then replaces the file in one call. The text
 * format itself is left to the parse and format functions.
 */
#include "app/QuickSendFileIo.h"

#include "sending/SmallFile.h"
#include "sending/UserFileReplacement.h"
#include "rules/TesterError.h"

#include <QFile>

namespace {

QString NotRegularFile(const QString& path)
{
    return QStringLiteral("\"%1\" is not a regular file: quick-send buttons are kept in a file.")
        .arg(path);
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
    // Every outcome but Read throws, so below the switch the contents are complete and within the
    // limit.
    switch (file.outcome) {
    case SmallFileRead::Outcome::Read:
        break;
    case SmallFileRead::Outcome::NotRegularFile:
        throw TesterError(NotRegularFile(path));
    case SmallFileRead::Outcome::TooLarge:
        throw TooLarge(path);
    case SmallFileRead::Outcome::CannotOpen:
        // The error number stored with the result is used, since errno may have changed since the
        // failure.
        throw TesterError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(path, qt_error_string(file.errorNumber)));
    case SmallFileRead::Outcome::CannotRead:
        throw TesterError(QStringLiteral("Cannot read file \"%1\". %2")
                              .arg(path, qt_error_string(file.errorNumber)));
    }
    const std::string& contents = file.contents;
    QuickSendFileParse parse = ParseQuickSendFile(contents);
    // One bad line rejects the whole file: the throw comes before any button is returned, so the
    // caller has nothing partial to apply.
    if (parse.error)
        throw TesterError(QStringLiteral("\"%1\", line %2: %3. No button was changed.")
                              .arg(path)
                              .arg(parse.error->line)
                              .arg(QString::fromStdString(parse.error->reason)));
    return parse.buttons;
}

void WriteQuickSendFile(const QString& path, const QuickSendItems& buttons)
{
    const std::string text = FormatQuickSendFile(buttons);
    // The view does not own its bytes; text has to live until the call returns.
    const UserFileReplacement replaced =
        ReplaceUserFile(path, QByteArrayView(text.data(), qsizetype(text.size())));
    if (replaced.notRegularFile)
        throw TesterError(NotRegularFile(path));
    if (!replaced.failure.isEmpty())
        throw TesterError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path, replaced.failure));
}
