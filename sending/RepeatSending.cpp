#include "app/PlimtorTesterForm.h"

#include "conversions/IntegerText.h"
#include "sending/RepeatTimer.h"

#include <QLineEdit>

namespace {

constexpr std::int32_t DefaultTimesToRepeat = 2;
constexpr std::int32_t DefaultRepeatDelay = 500;

} // namespace

void TfrmRS232Tester::btnRepeatClick()
{
    RepeatCount = 1;
    SendData();
    // A run goes on only while fewer sends than asked for have been made.
    tmrRepeat->SetEnabled(RepeatCount < TimesToRepeat);
}

void TfrmRS232Tester::tmrRepeatTimer()
{
    ++RepeatCount;
    if (RepeatCount >= TimesToRepeat)
        tmrRepeat->SetEnabled(false);
    SendData();
}

void TfrmRS232Tester::edtTimesToRepeatExit()
{
    TimesToRepeat =
        ParseInteger(edtTimesToRepeat->text().toStdString()).value_or(DefaultTimesToRepeat);
    edtTimesToRepeat->setText(QString::number(TimesToRepeat));
}

void TfrmRS232Tester::edtRepeatDelayExit()
{
    const std::int32_t value =
        ParseInteger(edtRepeatDelay->text().toStdString()).value_or(DefaultRepeatDelay);
    tmrRepeat->SetInterval(static_cast<std::uint32_t>(value));
    edtRepeatDelay->setText(QString::number(tmrRepeat->Interval()));
}
