/*
 * Sends one message several times and shows how far it has come. A click starts a run,
 * SendRepeated sends once, and RepeatSendDone either ends the run or arms the timer whose tick
 * sends again. repeatRun is empty when no run is on, and the handlers test it before acting. A
 * message going out byte by byte holds up both a new run and the next repeat.
 */
#include "app/PlimtorTesterForm.h"

#include "app/TesterError.h"
#include "conversions/IntegerText.h"
#include "sending/RepeatTimer.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr std::int32_t DefaultTimesToRepeat = 2;
constexpr std::int32_t DefaultRepeatDelay = 500;

} // namespace

// A click during a run replaces it, with the text and count taken afresh. A count of 0 or less
// still sends once.
void TfrmRS232Tester::btnRepeatClick()
{
    // The message going out byte by byte is not cut into: the click starts nothing.
    if (byteDelayedSend) {
        byteDelayedSend->refusedAnother = true;
        UpdateActivityStatus();
        return;
    }
    // The run sends what the box holds now; what is typed meanwhile is for the next run.
    repeatRun = RepeatRun { edtToData->currentText(), std::max(TimesToRepeat, 1) };
    repeatTickWaiting = false;
    tmrRepeat->Disarm();
    btnStopRepeat->setEnabled(true);
    // SendRepeated counts before it sends, so the first send shows as repeat 1.
    RepeatCount = 0;
    SendRepeated();
}

void TfrmRS232Tester::btnStopRepeatClick() { EndRepeatRun(); }

void TfrmRS232Tester::tmrRepeatTimer()
{
    if (!repeatRun)
        return;
    if (byteDelayedSend) {
        // The tick is remembered, not counted, as two messages must not mix on the wire.
        repeatTickWaiting = true;
        return;
    }
    SendRepeated();
}

void TfrmRS232Tester::SendRepeated()
{
    ++RepeatCount;
    UpdateActivityStatus();
    SendOutcome outcome = SendOutcome::NotSent;
    try {
        outcome = SendText(repeatRun->text);
    } catch (const TesterError&) {
        // The failure is said once, by the guard above; no later send of the run follows it.
        EndRepeatRun();
        throw;
    }
    // Started means the bytes are still going out, so the send is marked as the run's and
    // RepeatSendDone is not called here.
    if (outcome == SendOutcome::NotSent)
        EndRepeatRun();
    else if (outcome == SendOutcome::Started)
        byteDelayedSend->forRepeatRun = true;
    else
        RepeatSendDone();
}

void TfrmRS232Tester::RepeatSendDone()
{
    // The run may have been stopped while its message was going out.
    if (!repeatRun)
        return;
    // With a total of 3 the timer is armed after sends 1 and 2, and the third ends the run.
    if (RepeatCount >= repeatRun->total)
        EndRepeatRun();
    else
        tmrRepeat->Arm();
}

void TfrmRS232Tester::EndRepeatRun()
{
    // Cleared before the status is updated, so that the repeat text disappears.
    repeatRun.reset();
    repeatTickWaiting = false;
    tmrRepeat->Disarm();
    btnStopRepeat->setEnabled(false);
    UpdateActivityStatus();
}

void TfrmRS232Tester::UpdateActivityStatus()
{
    QStringList activity;
    if (repeatRun)
        activity << QStringLiteral("Repeat %1 of %2").arg(RepeatCount).arg(repeatRun->total);
    if (byteDelayedSend) {
        activity << QStringLiteral("Sending byte %1 of %2")
                        .arg(byteDelayedSend->next + 1)
                        .arg(byteDelayedSend->bytes.size());
        if (byteDelayedSend->refusedAnother)
            activity << QStringLiteral("Busy: nothing more is sent until this message has gone");
    }
    sbActivityPanel->setText(activity.join(QStringLiteral("  ·  ")));
}

void TfrmRS232Tester::keyPressEvent(QKeyEvent* event)
{
    // Escape is taken only while a run is on; otherwise the window handles it as usual.
    if (event->key() == Qt::Key_Escape && repeatRun) {
        EndRepeatRun();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TfrmRS232Tester::edtTimesToRepeatExit()
{
    // Text that is no integer becomes 2, and the field is rewritten to show the value in use.
    TimesToRepeat =
        ParseInteger(edtTimesToRepeat->text().toStdString()).value_or(DefaultTimesToRepeat);
    edtTimesToRepeat->setText(QString::number(TimesToRepeat));
}

void TfrmRS232Tester::edtRepeatDelayExit()
{
    const std::int32_t value =
        ParseInteger(edtRepeatDelay->text().toStdString()).value_or(DefaultRepeatDelay);
    tmrRepeat->SetInterval(static_cast<std::uint32_t>(value));
    // Read back from the timer, so the field shows the interval it really holds.
    edtRepeatDelay->setText(QString::number(tmrRepeat->Interval()));
}
