#pragma once

#include "conversions/ByteBuffer.h"
#include "sending/MessageEncoding.h"

#include <QString>
#include <QStringList>
#include <cstdint>

// What Send would put on the wire for a text, in one line for under the send box.
struct SendPreview
{
    // Empty when the text cannot be sent at all.
    ByteBuffer bytes;
    bool sendable = true;
    // In words, each rule applied that the text does not show, in the order of the text.
    QStringList notes;
    // Rules applied beyond those in notes.
    qsizetype notesLeftOut = 0;
    // "odd hex digit 'C' at 4 dropped · 2 bytes: AB 0D".
    QString line;
};

// The most bytes the line lists; the count says how many there are.
constexpr int SendPreviewShownBytes = 48;

SendPreview MakeSendPreview(const QString& text, const MessageEnd& end);
