#include "app/PlimtorTesterForm.h"

#include "conversions/SendTextEncoder.h"
#include "sending/HistoryFile.h"
#include "sending/RepeatTimer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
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
    Bind(tmrRepeat, &QTimer::timeout, &TfrmRS232Tester::tmrRepeatTimer);
    BindLeave(edtTimesToRepeat, &TfrmRS232Tester::edtTimesToRepeatExit);
    BindLeave(edtRepeatDelay, &TfrmRS232Tester::edtRepeatDelayExit);
}

void TfrmRS232Tester::btnSendClick() { SendData(); }

void TfrmRS232Tester::SendData()
{
    const QString text = edtToData->currentText();
    const QByteArray bytes = text.toLatin1();
    ParseSendText(
        std::string_view(bytes.constData(), std::size_t(bytes.size())), SendBuf, HexBuf, DecBuf);
    if (UseDelimiter)
        SendBuf.push_back(Delimiter);

    bool sent = false;
    if (pgcConnection->currentWidget() == tabSerial)
        sent = cbByteDelayed->isChecked() ? SendSerialByteDelayed(SendBuf) : SendSerial(SendBuf);
    else
        sent = SendTCPIP(SendBuf);
    if (!sent)
        return;
    ShowData(SendBuf, TrafficDirection::Sent);
    AddToHistory(text);
}

void TfrmRS232Tester::AddToHistory(const QString& text)
{
    if (edtToData->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        return;
    KeepingText(edtToData, [&] {
        edtToData->insertItem(0, text);
        if (edtToData->count() > HistoryLimit)
            edtToData->removeItem(edtToData->count() - 1);
    });
}

void TfrmRS232Tester::LoadHistory()
{
    if (!QFile::exists(HistoryFileName))
        return;
    const QStringList items = ReadHistoryFile(HistoryFileName);
    KeepingText(edtToData, [&] {
        edtToData->clear();
        edtToData->addItems(items);
    });
}

void TfrmRS232Tester::SaveHistory()
{
    QStringList items;
    for (int index = 0; index < edtToData->count(); ++index)
        items << edtToData->itemText(index);
    WriteHistoryFile(HistoryFileName, items);
}
