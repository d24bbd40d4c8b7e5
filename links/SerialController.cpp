#include "links/SerialController.h"

#include "rules/TesterError.h"
#include "links/ModemLineWatch.h"
#include "links/OpenFailureProbe.h"
#include "links/PortDiscovery.h"
#include "links/PortReturnWatch.h"
#include "links/SerialSettingsText.h"
#include "links/SerialWriter.h"

#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <utility>

SerialController::SerialController(QObject* parent)
    : MessageLink(parent)
    , ComPort1(new SerialPortComponent(this))
    , writer(new SerialWriter(this))
    , modemLines(new ModemLineWatch(this))
    , portReturn(new PortReturnWatch(this))
    , tmrPortOpen(new QTimer(this))
{
    ComPort1->setObjectName(QStringLiteral("ComPort1"));
    tmrPortOpen->setObjectName(QStringLiteral("tmrPortOpen"));
    tmrPortOpen->setInterval(200);
    tmrPortOpen->setSingleShot(true);
    // A coarse timer may fire 5 % early; this delay is promised to the user.
    tmrPortOpen->setTimerType(Qt::PreciseTimer);
    connect(tmrPortOpen, &QTimer::timeout, this, [this] {
        if (chosenRequest)
            Open(*std::exchange(chosenRequest, std::nullopt));
        else
            emit OpenDue();
    });

    connect(ComPort1, &SerialPortComponent::RxChar, this, &MessageLink::ReadyRead);
    connect(
        ComPort1, &SerialPortComponent::BytesWritten, writer, &SerialWriter::BytesHandedToDriver);
    connect(ComPort1, &SerialPortComponent::PortLost, this, &SerialController::OnPortLost);
    connect(ComPort1, &SerialPortComponent::WriteRefused, writer, &SerialWriter::Fail);
    connect(writer, &SerialWriter::Finished, this, &MessageLink::WriteFinished);
    connect(writer, &SerialWriter::Failed, this, &SerialController::OnWriteFailed);
    connect(modemLines, &ModemLineWatch::LinesChanged, this, &SerialController::ModemLinesChanged);
    connect(modemLines, &ModemLineWatch::ErrorsChanged, this, &SerialController::LineErrorsChanged);
    connect(portReturn, &PortReturnWatch::Due, this, &SerialController::OnReturnDue);
    connect(&failureProbe, &QFutureWatcher<OpenFailureFacts>::finished, this, [this] {
        // An answer about an earlier failure is dropped for the one that came since.
        if (nextProbe) {
            StartProbe(*std::exchange(nextProbe, std::nullopt));
            return;
        }
        if (Connected() || failureProbe.isCanceled())
            return;
        const QString reason = QString::fromStdString(ExplainOpenFailure(failureProbe.result()));
        if (!portReturn->Waiting()) {
            emit OpenNoteChanged(reason);
            return;
        }
        lastFailureExplained = reason;
        emit OpenNoteChanged(
            QStringLiteral("Waiting for %1 to return: %2").arg(portReturn->Port(), reason));
    });
}

SerialController::~SerialController()
{
    // The probe's answer has no one left to tell.
    failureProbe.disconnect(this);
    nextProbe.reset();
    failureProbe.waitForFinished();
    // Nothing the closing port says may reach a handler of a window coming apart.
    ComPort1->disconnect(this);
    writer->disconnect(this);
    writer->DropUnsent();
    writer->SetOutput(nullptr);
    ComPort1->Close();
}

void SerialController::StopWaiting()
{
    if (!portReturn->Waiting())
        return;
    portReturn->Stop();
    lastProbedFailure.clear();
    lastFailureExplained.clear();
    emit OpenNoteChanged(QString());
}

void SerialController::OpenAfterSettle(const OpenRequest& request)
{
    Restart();
    chosenRequest = request;
}

void SerialController::Restart()
{
    chosenRequest.reset();
    reopening = reopening || Connected();
    StopWaiting();
    emit AboutToClose();
    CancelWrites();
    DropUnsent();
    writer->SetOutput(nullptr);
    ComPort1->Close();
    modemLines->Watch(-1);
    tmrPortOpen->start();
}

void SerialController::Open(const OpenRequest& request)
{
    tmrPortOpen->stop();
    chosenRequest.reset();
    const bool reopen = std::exchange(reopening, false);
    ComPort1->settings = request.settings;
    emit SettingsChosen(request.settings);
    const SerialPortComponent::Settings& settings = ComPort1->settings;
    const QString path = SerialPortComponent::DevicePath(settings.Port);
    if (settings.Port.isEmpty()) {
        emit OpenNoteChanged(QStringLiteral("No serial port named"));
        emit StatusChanged();
        return;
    }
    if (const std::optional<OpenFailureFacts> failure = ComPort1->Open()) {
        QString reason;
        if (!failure->refusedSetting.empty()) {
            reason = QString::fromStdString(ExplainOpenFailure(*failure));
            emit OpenNoteChanged(reason);
        } else {
            const FailureProbe probe = ProbeFor(path, *failure);
            reason = probe.systemText;
            ExplainFailure(probe);
        }
        const QString verb = reopen ? QStringLiteral("reopened") : QStringLiteral("opened");
        emit LinkEvent(QStringLiteral("%1 could not be %2: %3").arg(path, verb, reason));
        emit StatusChanged();
        return;
    }
    Opened(path, request.byIdDirectory);
    const QString event =
        reopen ? QStringLiteral("%1 reopened with new settings") : QStringLiteral("%1 opened");
    emit LinkEvent(event.arg(LineDescription()));
    emit OpenNoteChanged(QString());
    emit StatusChanged();
}

void SerialController::Opened(const QString& path, const QString& byIdDirectory)
{
    openPortIdentity = StableIdentity(path, byIdDirectory);
    AttachOpenPort();
}

void SerialController::AttachOpenPort()
{
    writer->SetOutput(ComPort1);
    const SerialPortComponent::Settings& settings = ComPort1->settings;
    writer->SetRtsToggle(settings.ControlRTS == SerialPortComponent::RtsControl::Toggle,
        settings.CharacterMicroseconds());
    modemLines->Watch(int(ComPort1->Line().handle()));
}

SerialController::FailureProbe SerialController::ProbeFor(
    const QString& path, const OpenFailureFacts& facts) const
{
    if (facts.locked)
        return { path, QSerialPort::NoError, QString::fromStdString(ExplainOpenFailure(facts)),
            true };
    return { path, ComPort1->Line().error(), ComPort1->Line().errorString(), false };
}

void SerialController::ExplainFailure(const FailureProbe& probe)
{
    // Until the system has been asked, the port's own words say why.
    if (!portReturn->Waiting())
        emit OpenNoteChanged(probe.systemText);
    // Not again for the same failure while Reconnect tries four times a second.
    if (portReturn->Waiting() && lastProbedFailure == probe.systemText)
        return;
    if (portReturn->Waiting()) {
        lastProbedFailure = probe.systemText;
        lastFailureExplained.clear();
    }
    // Never two at once: the latest failure is looked into once the probe under way is done.
    if (failureProbe.isRunning())
        nextProbe = probe;
    else
        StartProbe(probe);
}

void SerialController::StartProbe(const FailureProbe& probe)
{
    // Finding the program that holds a busy port reads all of /proc: never on the UI thread.
    failureProbe.setFuture(QtConcurrent::run([probe] {
        return probe.locked ? ProbeLockHolder(probe.path)
                            : ProbeOpenFailure(probe.path, probe.error, probe.systemText);
    }));
}

void SerialController::Close()
{
    tmrPortOpen->stop();
    chosenRequest.reset();
    reopening = false;
    StopWaiting();
    emit AboutToClose();
    CancelWrites();
    DropUnsent();
    writer->SetOutput(nullptr);
    const bool wasOpen = ComPort1->Connected();
    const QString path = SerialPortComponent::DevicePath(ComPort1->settings.Port);
    ComPort1->Close();
    modemLines->Watch(-1);
    if (wasOpen) {
        emit LinkEvent(QStringLiteral("%1 closed").arg(path));
        emit StatusChanged();
    }
}

void SerialController::DropUnsent()
{
    // What the record did not show as sent must not go out after the port is said closed, nor
    // hold the close while the driver drains it.
    const qint64 dropped = writer->DropUnsent();
    if (dropped > 0)
        emit Unsent(dropped);
}

bool SerialController::Connected() const { return ComPort1->Connected(); }

bool SerialController::OpenPending() const { return tmrPortOpen->isActive(); }

void SerialController::SetReconnect(bool on)
{
    reconnect = on;
    if (!on)
        StopWaiting();
}

bool SerialController::WaitingForPort() const { return portReturn->Waiting(); }

void SerialController::SetWriteTimeout(int constantMs, int perByteMs)
{
    writer->SetTimeout(constantMs, perByteMs);
}

QString SerialController::LineDescription() const
{
    const SerialPortComponent::Settings& settings = ComPort1->settings;
    const QSerialPort& line = ComPort1->Line();
    QString description = QStringLiteral("%1 %2 %3%4%5")
                              .arg(SerialPortComponent::DevicePath(settings.Port))
                              .arg(line.baudRate())
                              .arg(int(settings.DataBits))
                              .arg(QLatin1Char(ParityLetter(settings.Parity)))
                              .arg(settings.StopBitCount());
    if (line.flowControl() == QSerialPort::HardwareControl)
        description += QStringLiteral(" RTS/CTS");
    // Another program may be reading the same line and taking bytes from it.
    if (settings.Shared)
        description += QStringLiteral(" shared");
    return description;
}

QString SerialController::NotOpenText() const { return QStringLiteral("Serial Port is not Open"); }

MessageLink::WriteStart SerialController::Write(std::span<const std::uint8_t> bytes)
{
    writer->Write(bytes);
    return WriteStart::Pending;
}

qint64 SerialController::CancelWrites() { return writer->Cancel(); }

qint64 SerialController::Read(std::uint8_t* buffer, qint64 maximum)
{
    return ComPort1->Read(buffer, maximum);
}

void SerialController::OnWriteFailed(int errorNumber, qint64 taken)
{
    emit WriteFailed(SerialPortComponent::WriteErrorText(errorNumber), taken);
}

void SerialController::OnPortLost(const QString& message)
{
    modemLines->Watch(-1);
    const QString path = SerialPortComponent::DevicePath(ComPort1->settings.Port);
    const bool waitForReturn = reconnect && !openPortIdentity.isEmpty();
    if (waitForReturn) {
        portReturn->Start(openPortIdentity);
        emit OpenNoteChanged(QStringLiteral("Waiting for %1 to return").arg(openPortIdentity));
    }
    emit StatusChanged();
    // The sends under way hear of the loss while the writer still knows what went out; what went
    // out is told before the loss that cut it.
    emit Lost(message);
    writer->SetOutput(nullptr);
    if (waitForReturn)
        emit LinkEvent(QStringLiteral("%1 lost: %2; waiting for %3 to return")
                           .arg(path, message, openPortIdentity));
    else
        emit LinkEvent(QStringLiteral("%1 lost: %2").arg(path, message));
}

void SerialController::OnReturnDue(QString port)
{
    if (!reconnect) {
        StopWaiting();
        return;
    }
    ComPort1->settings.Port = port;
    if (const std::optional<OpenFailureFacts> failure = ComPort1->Open()) {
        // A device that has just come back may not be ready to open, or another program may
        // have taken it: the next tick tries again, and the panel says what stands in the way
        // meanwhile.
        const FailureProbe probe = ProbeFor(SerialPortComponent::DevicePath(port), *failure);
        ExplainFailure(probe);
        // What the system said about this same failure stands while it repeats.
        const QString reason =
            probe.systemText == lastProbedFailure && !lastFailureExplained.isEmpty()
            ? lastFailureExplained
            : probe.systemText;
        emit OpenNoteChanged(QStringLiteral("Waiting for %1 to return: %2").arg(port, reason));
        return;
    }
    portReturn->Stop();
    lastProbedFailure.clear();
    lastFailureExplained.clear();
    AttachOpenPort();
    emit OpenNoteChanged(QString());
    emit LinkEvent(QStringLiteral("%1 is back: reopened as %2").arg(port, LineDescription()));
    emit StatusChanged();
}
