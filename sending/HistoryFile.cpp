/*
 * Turns the history list into escaped lines of one byte per character and back. Reading gets the
 * whole file through a size-limited reader, turns each failure into a TesterError and parses the
 * rest into entries. Writing escapes the entries, keeps those that fit the limit and hands the
 * finished text over in one replacement. HistoryEntryBytes and the writer must count an entry's
 * size alike, or an entry said to fit could be left out.
 */
#include "sending/HistoryFile.h"

#include "conversions/HistoryText.h"
#include "sending/SmallFile.h"
#include "rules/TesterError.h"
#include "sending/UserFileReplacement.h"

#include <QFile>

namespace {

QString NotRegularFile(const QString& path)
{
    return QStringLiteral("The history file \"%1\" is not a regular file: it is neither read nor "
                          "written.")
        .arg(path);
}

} // namespace

qint64 HistoryEntryBytes(const QString& item)
{
    // Measured after escaping, plus two bytes for the line end: "AT" takes 4, and "A" with a line
    // feed becomes "A{0A}" and takes 7.
    const QByteArray bytes = item.toLatin1();
    return qint64(EscapeHistoryEntry(std::string_view(bytes.constData(), std::size_t(bytes.size())))
                      .size())
        + 2;
}

HistoryRead ReadHistoryFile(const QString& path, qsizetype longestEntry)
{
    const SmallFileRead file =
        ReadSmallRegularFile(QFile::encodeName(path).toStdString(), std::size_t(HistoryFileLimit));
    switch (file.outcome) {
    case SmallFileRead::Outcome::Read:
        break;
    case SmallFileRead::Outcome::NotRegularFile:
        throw TesterError(NotRegularFile(path));
    case SmallFileRead::Outcome::TooLarge:
        // A file that grew while it was read is no more a history of ours than a large one.
        throw TesterError(QStringLiteral("The history file \"%1\" is larger than %2 bytes: it is "
                                         "neither read nor written.")
                              .arg(path)
                              .arg(HistoryFileLimit));
    case SmallFileRead::Outcome::CannotOpen:
        throw TesterError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(path, qt_error_string(file.errorNumber)));
    case SmallFileRead::Outcome::CannotRead:
        throw TesterError(QStringLiteral("Cannot read file \"%1\". %2")
                              .arg(path, qt_error_string(file.errorNumber)));
    }
    const std::string& contents = file.contents;
    HistoryRead read;
    // Cut after parsing, so longestEntry counts the characters of the entry as listed.
    for (const std::string& item : ParseHistoryText(contents))
        read.items << QString::fromLatin1(item.data(), qsizetype(item.size())).left(longestEntry);
    read.endedEarly = contents.find('\0') != std::string::npos;
    return read;
}

void WriteHistoryFile(const QString& path, const QStringList& items)
{
    // Only what fits the size a history may have is written, newest first, so that the file always
    // reads back: a message of megabytes stays in the list for the session, not in the file.
    std::vector<std::string> lines;
    qint64 size = 0;
    for (const QString& item : items) {
        const QByteArray bytes = item.toLatin1();
        std::string line =
            EscapeHistoryEntry(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        const qint64 lineSize = qint64(line.size()) + 2;
        // Skips this entry but goes on, so one huge message does not push out the older ones. With
        // 1048000 bytes used, an entry of 700 is left out while a following one of 500 still goes
        // in.
        if (size + lineSize > HistoryFileLimit)
            continue;
        size += lineSize;
        lines.push_back(std::move(line));
    }
    const std::string text = FormatHistoryText(lines);

    const UserFileReplacement replaced =
        ReplaceUserFile(path, QByteArrayView(text.data(), qsizetype(text.size())));
    // Asked first, so that a path naming something else gets the same message as on reading
    // instead of the general one.
    if (replaced.notRegularFile)
        throw TesterError(NotRegularFile(path));
    if (!replaced.failure.isEmpty())
        throw TesterError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path, replaced.failure));
}
