#include "sending/SendPreview.h"

#include "app/PlimtorTesterForm.h"
#include "sending/MessageEncoding.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

SendPreview MakeSendPreview(const QString& text, bool useDelimiter, std::uint8_t delimiter)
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
    EncodeMessage(text, useDelimiter, delimiter, preview.bytes, hexBuf, decBuf, &notes);
    for (const SendTextNote& note : notes.Kept())
        preview.notes << QString::fromStdString(DescribeSendTextNote(note));
    preview.notesLeftOut = qsizetype(notes.Count() - notes.Kept().size());

    QStringList parts = preview.notes;
    if (preview.notesLeftOut > 0)
        parts << QStringLiteral("and %1 more").arg(preview.notesLeftOut);
    const qsizetype count = qsizetype(preview.bytes.size());
    QString bytes = count == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(count);
    if (count > 0) {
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

void TfrmRS232Tester::BindSendPreviewHandlers()
{
    Bind(edtToData, &QComboBox::editTextChanged, &TfrmRS232Tester::UpdateSendPreview);
    // The delimiter settings take effect when their fields are left or the box is clicked, and
    // both handlers have run by the time these tell.
    Bind(chkUseDelimiter, &QCheckBox::clicked, &TfrmRS232Tester::UpdateSendPreview);
    Bind(qApp, &QApplication::focusChanged, &TfrmRS232Tester::UpdateSendPreview);
}

void TfrmRS232Tester::UpdateSendPreview()
{
    const SendPreview preview = MakeSendPreview(edtToData->currentText(), UseDelimiter, Delimiter);
    lblSendPreview->setText(preview.line);
    lblSendPreview->setToolTip(preview.notes.join(u'\n'));
}
