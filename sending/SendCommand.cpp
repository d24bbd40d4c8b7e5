#include "app/PlimtorTesterForm.h"

#include "app/TesterError.h"
#include "sending/HistoryFile.h"
#include "sending/MessageEncoding.h"
#include "sending/RepeatTimer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace {

constexpr int HistoryLimit = 25;

// Changing the list must not change what the user has typed in the box.
template <typename Change> void KeepingText(QComboBox* box, Change&& change)
{
    const QString text = box->currentText();
    change();
    box->setEditText(text);
}

} // namespace

void TfrmRS232Tester::BindSendingHandlers()
{
    Bind(btnSend, &QPushButton::clicked, &TfrmRS232Tester::btnSendClick);
    Bind(edtToData->lineEdit(), &QLineEdit::returnPressed, &TfrmRS232Tester::btnSendClick);
    Bind(btnRepeat, &QPushButton::clicked, &TfrmRS232Tester::btnRepeatClick);
    Bind(btnStopRepeat, &QPushButton::clicked, &TfrmRS232Tester::btnStopRepeatClick);
    Bind(tmrRepeat, &QTimer::timeout, &TfrmRS232Tester::tmrRepeatTimer);
    BindLeave(edtTimesToRepeat, &TfrmRS232Tester::edtTimesToRepeatExit);
    BindLeave(edtRepeatDelay, &TfrmRS232Tester::edtRepeatDelayExit);
}

void TfrmRS232Tester::btnSendClick() { SendData(); }

void TfrmRS232Tester::SendData() { SendText(edtToData->currentText()); }

SendOutcome TfrmRS232Tester::SendText(const QString& text)
{
    if (byteDelayedSend) {
        byteDelayedSend->refusedAnother = true;
        UpdateActivityStatus();
        return SendOutcome::NotSent;
    }
    // Each character is sent as one byte: one that has no byte of its own would go out as "?".
    if (const auto beyond = FindCharacterBeyondLatin1(text))
        throw TesterError(QStringLiteral("\"%1\" (%2) at position %3 is no Latin-1 character: it "
                                         "cannot be sent as a byte. Nothing was sent.")
                              .arg(beyond->Character(), beyond->CodePoint())
                              .arg(beyond->position));
    EncodeMessage(text, UseDelimiter, Delimiter, SendBuf, HexBuf, DecBuf);

    const bool serial = pgcConnection->currentWidget() == tabSerial;
    if (serial && cbByteDelayed->isChecked())
        return SendSerialByteDelayed(SendBuf, text);
    if (!(serial ? SendSerial(SendBuf) : SendTCPIP(SendBuf)))
        return SendOutcome::NotSent;
    FinishSend(SendBuf, text);
    return SendOutcome::Sent;
}

void TfrmRS232Tester::FinishSend(std::span<const std::uint8_t> bytes, const QString& text)
{
    ShowData(bytes, TrafficDirection::Sent);
    AddToHistory(text);
}

void TfrmRS232Tester::AddToHistory(const QString& text)
{
    if (edtToData->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        return;
    historySavedAtClose = false;
    KeepingText(edtToData, [&] {
        edtToData->insertItem(0, text);
        if (edtToData->count() > HistoryLimit)
            edtToData->removeItem(edtToData->count() - 1);
    });
}

void TfrmRS232Tester::LoadHistory()
{
    // A file that is there but was not read whole is never written over: it may be the user's,
    // or not a history at all.
    const QFileInfo file(HistoryFileName);
    historyExistedAtStart = file.exists() || file.isSymLink();
    historyMayBeSaved = !historyExistedAtStart;
    if (!historyExistedAtStart)
        return;
    const HistoryRead read = ReadHistoryFile(HistoryFileName, SendTextLimit);
    KeepingText(edtToData, [&] {
        edtToData->clear();
        edtToData->addItems(read.items);
    });
    if (read.endedEarly)
        throw TesterError(QStringLiteral("The history file \"%1\" holds a zero byte: the entries "
                                         "after it are not shown, and the file is not written.")
                              .arg(HistoryFileName));
    historyMayBeSaved = true;
}

void TfrmRS232Tester::SaveHistory()
{
    if (!historyMayBeSaved)
        return;
    // A file put in place since start-up is read first: what is not a history read whole is left
    // as it is, and said so.
    if (!historyExistedAtStart && QFileInfo::exists(HistoryFileName)
        && ReadHistoryFile(HistoryFileName, SendTextLimit).endedEarly)
        throw TesterError(QStringLiteral("The history file \"%1\" holds a zero byte: it is not "
                                         "written.")
                              .arg(HistoryFileName));
    QStringList items;
    for (int index = 0; index < edtToData->count(); ++index)
        items << edtToData->itemText(index);
    WriteHistoryFile(HistoryFileName, items);
}
