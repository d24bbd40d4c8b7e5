#include "app/PlimtorTesterForm.h"

#include "app/FocusLeaveFilter.h"
#include "app/LocalClock.h"
#include "app/TrafficLog.h"
#include "app/TrafficModel.h"
#include "app/TrafficView.h"
#include "links/ClientSocket.h"
#include "links/SerialPortComponent.h"
#include "sending/RepeatTimer.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QTimer>

TfrmRS232Tester::TfrmRS232Tester(QWidget* parent)
    : QMainWindow(parent)
{
    BuildLayout();
    traffic = new TrafficModel(TrafficLineCap, TrafficByteBudget, this);
    reDataInOut->setModel(traffic);
    trafficLog = new TrafficLog(this);
    clock = std::make_unique<LocalClock>();
    CreateComponents();
    BindTrafficHandlers();
    BindRecordHandlers();
    BindSerialHandlers();
    BindTcpipHandlers();
    BindStatusHandlers();
    BindReconnectHandlers();
    BindModemLineHandlers();
    BindSendingHandlers();
    BindSendPreviewHandlers();
    Bind(btnResetAll, &QPushButton::clicked, &TfrmRS232Tester::btnResetAllClick);
    FormCreate();
    UpdateSendPreview();
}

TfrmRS232Tester::~TfrmRS232Tester()
{
    FormDestroy();
    // The log writes out what waits as it goes; a failure then has no window left to tell.
    trafficLog->disconnect(this);
    delete trafficLog;
    // Release the components while the window is still whole: no notification of theirs may reach
    // a handler once the window has begun to come apart.
    for (QObject* component :
        { static_cast<QObject*>(csClient), static_cast<QObject*>(ComPort1) }) {
        component->disconnect(this);
        delete component;
    }
}

void TfrmRS232Tester::CreateComponents()
{
    ComPort1 = new SerialPortComponent(this);
    ComPort1->setObjectName(QStringLiteral("ComPort1"));
    csClient = new ClientSocket(this);
    csClient->setObjectName(QStringLiteral("csClient"));

    tmrPortOpen = new QTimer(this);
    tmrPortOpen->setObjectName(QStringLiteral("tmrPortOpen"));
    tmrPortOpen->setInterval(200);
    // A coarse timer may fire 5 % early; these intervals are promised to the user.
    tmrPortOpen->setTimerType(Qt::PreciseTimer);

    tmrRead = new QTimer(this);
    tmrRead->setObjectName(QStringLiteral("tmrRead"));
    tmrRead->setInterval(300);
    tmrRead->setTimerType(Qt::PreciseTimer);
    tmrRead->start();

    tmrRepeat = new RepeatTimer(this);
    tmrRepeat->setObjectName(QStringLiteral("tmrRepeat"));
    tmrRepeat->setTimerType(Qt::PreciseTimer);

    tmrByteDelay = new QTimer(this);
    tmrByteDelay->setObjectName(QStringLiteral("tmrByteDelay"));
    tmrByteDelay->setSingleShot(true);
    tmrByteDelay->setTimerType(Qt::PreciseTimer);

    tmrLinkStatus = new QTimer(this);
    tmrLinkStatus->setObjectName(QStringLiteral("tmrLinkStatus"));
    tmrLinkStatus->setInterval(250);

    tmrReconnect = new QTimer(this);
    tmrReconnect->setObjectName(QStringLiteral("tmrReconnect"));
    tmrReconnect->setInterval(250);

    tmrModemLines = new QTimer(this);
    tmrModemLines->setObjectName(QStringLiteral("tmrModemLines"));
    // A change shows within 50 ms; the timer is no faster than that promise needs.
    tmrModemLines->setInterval(50);
    tmrModemLines->setTimerType(Qt::PreciseTimer);
}

void TfrmRS232Tester::BindLeave(QWidget* field, void (TfrmRS232Tester::*handler)())
{
    new FocusLeaveFilter(field, [this, handler] { RunGuarded(this, [&] { (this->*handler)(); }); });
}

void TfrmRS232Tester::FormCreate()
{
    // Each step is guarded on its own: a failed step is reported and the rest of start-up still
    // runs, so the window is always left complete.
    RunGuarded(this, [this] { LoadHistory(); });
    RunGuarded(this, [this] { edtIPAddressExit(); });
    RunGuarded(this, [this] { edtIPPortExit(); });
    RunGuarded(this, [this] { edtTimesToRepeatExit(); });
    RunGuarded(this, [this] { edtRepeatDelayExit(); });
    RunGuarded(this, [this] { ResetAll(); });
}

void TfrmRS232Tester::FormDestroy()
{
    ComPort1->Close();
    // A window that closed saved it while it was still there to tell of a failure.
    if (!historySavedAtClose)
        RunGuarded(this, [this] { SaveHistory(); });
}

void TfrmRS232Tester::closeEvent(QCloseEvent* event)
{
    RunGuarded(this, [this] { SaveHistory(); });
    historySavedAtClose = true;
    QMainWindow::closeEvent(event);
}

void TfrmRS232Tester::btnResetAllClick() { ResetAll(); }

void TfrmRS232Tester::ResetAll()
{
    Receiver.Clear();
    tmrRead->stop();
    traffic->Clear();
    chkUseDelimiterClick();
    cbPauseFromChange();
    edtDelimiterExit();
    edtMaxLengthExit();
    UpdateConnectionStatus();
}
