/*
 * Works out the bytes a typed text would become and describes them in one line, without sending
 * anything. A character beyond Latin-1 ends the work at once, with no bytes and the refusal as
 * both line and note. Otherwise the encoded text and then the message end go into one buffer, and
 * the notes, the check and a hex listing are joined into the line.
 */
#include "sending/SendPreview.h"

#include "sending/MessageEncoding.h"

#include <algorithm>

SendPreview MakeSendPreview(const QString& text, const MessageEnd& end)
{
    SendPreview preview;
    if (const auto beyond = FindCharacterBeyondLatin1(text)) {
        preview.sendable = false;
        preview.line = QStringLiteral("\"%1\" (%2) at %3 is not Latin-1: it cannot be sent")
                           .arg(beyond->Character(), beyond->CodePoint())
                           .arg(beyond->position);
        preview.notes << preview.line;
        return preview;
    }
    ByteBuffer hexBuf, decBuf;
    SendTextNotes notes;
    // Never more bytes than characters, the widest check and the longest end: one allocation,
    // however long the text.
    preview.bytes.reserve(std::size_t(text.size()) + 6);
    // The message alone first, so the line can say what the check was taken over.
    MessageEnd bare;
    bare.choice = SendEnd::None;
    EncodeMessage(text, bare, preview.bytes, hexBuf, decBuf, &notes);
    // Must come before AppendTo, which lengthens this same buffer: taken later, the check would
    // cover the message end too.
    const std::optional<AppendedChecksum> checksum = ChecksumFor(end, preview.bytes);
    end.AppendTo(preview.bytes);
    for (const SendTextNote& note : notes.Kept())
        preview.notes << QString::fromStdString(DescribeSendTextNote(note));
    // With 12 notes counted and 8 kept, this is 4 and the line says "and 4 more".
    preview.notesLeftOut = qsizetype(notes.Count() - notes.Kept().size());

    QStringList parts = preview.notes;
    if (preview.notesLeftOut > 0)
        parts << QStringLiteral("and %1 more").arg(preview.notesLeftOut);
    if (checksum)
        parts << checksum->Description();
    const qsizetype count = qsizetype(preview.bytes.size());
    QString bytes = count == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(count);
    if (count > 0) {
        // 60 bytes give "60 bytes: ", the first 48 in hex and an ellipsis; an empty message gives
        // just "0 bytes".
        const qsizetype shown = std::min<qsizetype>(count, SendPreviewShownBytes);
        bytes += QStringLiteral(": ")
            + QByteArray(reinterpret_cast<const char*>(preview.bytes.data()), shown)
                  .toHex(' ')
                  .toUpper();
        if (shown < count)
            bytes += QStringLiteral(" \u2026");
    }
    parts << bytes;
    preview.line = parts.join(QStringLiteral(" \u00B7 "));
    return preview;
}
