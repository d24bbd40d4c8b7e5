#include "links/SerialPortComponent.h"

#include "app/TesterError.h"
#include "conversions/OpenFailure.h"
#include "conversions/SerialTiming.h"
#include "links/OpenFailureProbe.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <cerrno>
#include <termios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// What one notification hands over at most: a flood is taken in steps that leave the window free
// to answer in between, and the driver holds back the rest.
constexpr qint64 ReadBufferLimit = 32 * 1024;

// Unix98 pseudo-terminal slaves have the major numbers 136 to 143.
bool IsPseudoTerminal(int descriptor)
{
    struct stat status
    {
    };
    if (::fstat(descriptor, &status) != 0)
        return false;
    const unsigned deviceMajor = major(status.st_rdev);
    return S_ISCHR(status.st_mode) && deviceMajor >= 136 && deviceMajor <= 143;
}

} // namespace

SerialPortComponent::SerialPortComponent(QObject* parent)
    : QObject(parent)
    , port(this)
{
    port.setReadBufferSize(ReadBufferLimit);
    connect(&port, &QSerialPort::readyRead, this, &SerialPortComponent::RxChar);
    connect(&port, &QSerialPort::errorOccurred, this, &SerialPortComponent::OnError);
}

QString SerialPortComponent::DevicePath(const QString& portName)
{
    static const QRegularExpression comName(QStringLiteral("^COM([1-9]|10)$"));
    const QRegularExpressionMatch match = comName.match(portName);
    if (match.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(match.captured(1).toInt() - 1);
    return portName;
}

void SerialPortComponent::Open()
{
    if (port.isOpen())
        return;
    if (settings.Port.isEmpty())
        throw TesterError(QStringLiteral("No serial port named"));
    const QString path = DevicePath(settings.Port);
    port.setPortName(path);
    opening = true;
    const bool opened = port.open(QIODevice::ReadWrite);
    if (!opened) {
        opening = false;
        throw TesterError(QString::fromStdString(
            ExplainOpenFailure(ProbeOpenFailure(path, port.error(), port.errorString()))));
    }
    const QString refusedSetting = ApplySettings();
    if (!refusedSetting.isEmpty()) {
        OpenFailureFacts facts;
        facts.path = path.toStdString();
        facts.refusedSetting = refusedSetting.toStdString();
        facts.systemText = port.errorString().toStdString();
        port.close();
        opening = false;
        throw TesterError(QString::fromStdString(ExplainOpenFailure(facts)));
    }
    opening = false;
    port.clearError();
}

QString SerialPortComponent::ApplySettings()
{
    if (!port.setBaudRate(settings.BaudRate))
        return QStringLiteral("baud rate %1").arg(settings.BaudRate);
    // A pseudo-terminal has no character framing and refuses data bits and parity; a real line
    // that refuses them must not be used with the wrong framing.
    const bool framingApplies = !IsPseudoTerminal(static_cast<int>(port.handle()));
    if (!port.setDataBits(settings.DataBits) && framingApplies)
        return QStringLiteral("data bits %1").arg(int(settings.DataBits));
    if (!port.setParity(settings.Parity) && framingApplies)
        return QStringLiteral("parity %1")
            .arg(settings.Parity == QSerialPort::EvenParity     ? "Even"
                    : settings.Parity == QSerialPort::OddParity ? "Odd"
                                                                : "None");
    if (!port.setStopBits(settings.StopBits))
        return QStringLiteral("stop bits %1").arg(settings.StopBitCount());
    // Linux has RTS/CTS flow control only: DTR handshake and DSR flow keep DTR asserted, no more.
    const bool hardwareFlow = settings.OutCTSFlow || settings.ControlRTS == RtsControl::Handshake;
    if (!port.setFlowControl(
            hardwareFlow ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl))
        return hardwareFlow ? QStringLiteral("RTS/CTS flow control")
                            : QStringLiteral("flow control off");
    // A line without modem lines (a pseudo-terminal) refuses these; the port is still usable.
    port.setDataTerminalReady(settings.ControlDTR != DtrControl::Disable);
    if (!hardwareFlow)
        port.setRequestToSend(settings.ControlRTS == RtsControl::Enable);
    return {};
}

void SerialPortComponent::Close()
{
    if (port.isOpen())
        port.close();
}

bool SerialPortComponent::Connected() const { return port.isOpen(); }

QString SerialPortComponent::WriteErrorText(int errorNumber)
{
    return QStringLiteral("write function failed (error code: %1)").arg(errorNumber);
}

void SerialPortComponent::RaiseWriteError(int errorNumber)
{
    throw TesterError(WriteErrorText(errorNumber));
}

void SerialPortComponent::Write(std::span<const std::uint8_t> bytes)
{
    if (!port.isOpen())
        RaiseWriteError(EBADF);
    const int descriptor = static_cast<int>(port.handle());
    QDeadlineTimer deadline(1000 + 100 * static_cast<qint64>(bytes.size()));
    const bool toggleRts = settings.ControlRTS == RtsControl::Toggle;
    // With RTS keying a line driver, RTS left high holds the bus: it goes low on every way out,
    // the failed write's included.
    auto lowerRts = qScopeGuard([this] {
        if (port.isOpen())
            port.setRequestToSend(false);
    });
    if (toggleRts)
        port.setRequestToSend(true);
    else
        lowerRts.dismiss();

    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (result > 0) {
            written += static_cast<std::size_t>(result);
            continue;
        }
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0 && errno != EAGAIN)
            FailWrite(errno);
        // The driver's queue is full: wait for room, but not past the time-out.
        pollfd writable { descriptor, POLLOUT, 0 };
        const int ready = ::poll(&writable, 1, static_cast<int>(deadline.remainingTime()));
        if (ready == 0)
            RaiseWriteError(ETIMEDOUT);
        if (ready < 0 && errno != EINTR)
            FailWrite(errno);
        if (writable.revents & (POLLERR | POLLHUP))
            FailWrite(EIO);
    }

    // Wait until the bytes have left the driver (held back by flow control, they stay queued).
    int queued = 0;
    while (::ioctl(descriptor, TIOCOUTQ, &queued) == 0 && queued > 0 && !deadline.hasExpired())
        QThread::usleep(500);
    if (toggleRts && queued == 0) {
        // The driver's queue is empty before the UART's FIFO and shift register are: wait for the
        // hardware, then for the last character's own time on the wire.
        while (::tcdrain(descriptor) != 0 && errno == EINTR) { }
        QThread::usleep(static_cast<unsigned long>(CharacterTimeMicroseconds(settings.BaudRate,
            settings.DataBits, settings.Parity != QSerialPort::NoParity, settings.StopBitCount())));
    }
}

void SerialPortComponent::FailWrite(int errorNumber)
{
    // A line that is gone is closed here, so that its loss is reported once, by this error.
    if (errorNumber == EIO || errorNumber == ENXIO || errorNumber == ENODEV || errorNumber == EPIPE)
        port.close();
    RaiseWriteError(errorNumber);
}

qint64 SerialPortComponent::Read(std::uint8_t* buffer, qint64 maximum)
{
    if (!port.isOpen())
        return 0;
    return port.read(reinterpret_cast<char*>(buffer), maximum);
}

void SerialPortComponent::OnError(QSerialPort::SerialPortError error)
{
    if (opening || !port.isOpen())
        return;
    // The line is gone (an adapter pulled out, the far end of a pseudo-terminal closed): close it
    // at once so that nothing polls a dead descriptor, then report it once.
    if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError) {
        // What the system said last is often about a retry ("Resource temporarily unavailable"),
        // not about the line: a line that hung up or whose device went is said to be gone.
        pollfd line { int(port.handle()), POLLIN, 0 };
        const bool hungUp = error == QSerialPort::ResourceError
            || (::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)));
        const QString reason = hungUp
            ? QStringLiteral("the device was disconnected or closed (%1)").arg(port.errorString())
            : port.errorString();
        const QString message = QStringLiteral("The serial port %1 is no longer available: %2")
                                    .arg(port.portName(), reason);
        port.close();
        emit PortLost(message);
    }
}
