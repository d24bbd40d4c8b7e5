#include "links/SerialPortComponent.h"

#include "rules/SerialTiming.h"
#include "links/PortLock.h"
#include "links/SerialSettingsText.h"

#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What one notification hands over at most: a flood is taken in steps that leave the window free
// to answer in between, and the driver holds back the rest. QSerialPort reads once a notification,
// often a few KiB of a flood; the rest of this much is read from the driver straight away.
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

// Whether the line has hung up: the far end of a pseudo-terminal closed, or the device went.
bool HungUp(int descriptor)
{
    pollfd line { descriptor, 0, 0 };
    return ::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace

std::int64_t SerialPortComponent::Settings::CharacterMicroseconds() const
{
    return CharacterTimeMicroseconds(
        BaudRate, DataBits, Parity != QSerialPort::NoParity, StopBitCount());
}

SerialPortComponent::SerialPortComponent(QObject* parent)
    : QObject(parent)
    , port(this)
{
    port.setReadBufferSize(ReadBufferLimit);
    connect(&port, &QSerialPort::readyRead, this, &SerialPortComponent::OnReadyRead);
    connect(&port, &QSerialPort::bytesWritten, this, &SerialPortComponent::BytesWritten);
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

std::optional<OpenFailureFacts> SerialPortComponent::Open()
{
    if (port.isOpen())
        return std::nullopt;
    const QString path = DevicePath(settings.Port);
    OpenFailureFacts facts;
    // QSerialPort takes a bare name as one under /dev.
    facts.path = (path.startsWith(u'/') ? path : QStringLiteral("/dev/") + path).toStdString();
    port.setPortName(path);
    unsoundAtLoss = 0;
    std::optional<PortLockClaim> claim;
    if (!settings.Shared) {
        claim.emplace(facts.path);
        if (claim->Taken()) {
            facts.locked = true;
            facts.errorNumber = EBUSY;
            return facts;
        }
    }
    opening = true;
    if (!port.open(QIODevice::ReadWrite)) {
        opening = false;
        facts.systemText = port.errorString().toStdString();
        // QSerialPort reports a device that is busy as a permission error.
        facts.errorNumber = port.error() == QSerialPort::DeviceNotFoundError ? ENODEV
            : port.error() == QSerialPort::PermissionError                   ? EACCES
                                                                             : EIO;
        return facts;
    }
    const int descriptor = static_cast<int>(port.handle());
    if (claim) {
        // Before any setting: a port that another program took meanwhile is left as it was found.
        if (const int error = claim->HandOver(descriptor)) {
            opening = false;
            facts.locked = error == EWOULDBLOCK;
            facts.errorNumber = facts.locked ? EBUSY : error;
            if (!facts.locked) {
                facts.refusedSetting = "exclusive lock";
                facts.systemText = qt_error_string(error).toStdString();
            }
            ClosePort();
            return facts;
        }
    } else {
        // Where this fails, the port stays exclusive: the safe side of what was asked.
        SharePort(descriptor);
    }
    const QString refusedSetting = ApplySettings();
    opening = false;
    if (!refusedSetting.isEmpty()) {
        facts.refusedSetting = refusedSetting.toStdString();
        facts.systemText = port.errorString().toStdString();
        ClosePort();
        return facts;
    }
    port.clearError();
    return std::nullopt;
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
        return QStringLiteral("parity %1").arg(ParityName(settings.Parity));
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
        ClosePort();
}

void SerialPortComponent::ClosePort()
{
    ReleasePortLock(static_cast<int>(port.handle()));
    port.close();
}

bool SerialPortComponent::Connected() const { return port.isOpen(); }

QString SerialPortComponent::WriteErrorText(int errorNumber)
{
    // The number alone tells only those who know the system's table by heart.
    return QStringLiteral("write function failed (error code: %1, %2)")
        .arg(errorNumber)
        .arg(qt_error_string(errorNumber));
}

// A read that races the line's hang-up cannot be trusted: the driver throws away the bytes it
// holds for the reader, and a read already under way may then hand over bytes that came after
// them, with a gap of up to 4 KiB in the middle. The hang-up shows before the driver throws
// anything away, so a read after which it does not show is sound; once it shows, what is read is
// left unshown, and QSerialPort's next notification finds the loss.
void SerialPortComponent::OnReadyRead()
{
    if (HungUp(int(port.handle()))) {
        unsoundAtLoss += port.skip(port.bytesAvailable());
        directReadLeft = 0;
        return;
    }
    directReadLeft = std::max<qint64>(0, ReadBufferLimit - port.bytesAvailable());
    emit RxChar();
}

qint64 SerialPortComponent::Read(std::uint8_t* buffer, qint64 maximum)
{
    if (!port.isOpen())
        return 0;
    // QSerialPort's own buffer first (its bytes were read before any hang-up showed), and always
    // through read(), which lets it watch the line again once its buffer is empty.
    const qint64 buffered = port.read(reinterpret_cast<char*>(buffer), maximum);
    if (buffered != 0 || directReadLeft <= 0)
        return buffered;
    // Then what reached the driver since, within the notification's share: the bytes come in the
    // same order, and a failure (a line that hung up) is left for QSerialPort's next notification
    // to find and report. Only a drain inside the port's own notification reads here, so the port
    // is never told of bytes already taken.
    const int descriptor = static_cast<int>(port.handle());
    const ssize_t result =
        ::read(descriptor, buffer, static_cast<std::size_t>(std::min(maximum, directReadLeft)));
    if (result <= 0) {
        directReadLeft = 0;
        return 0;
    }
    if (HungUp(descriptor)) {
        unsoundAtLoss += result;
        directReadLeft = 0;
        return 0;
    }
    directReadLeft -= result;
    return result;
}

bool SerialPortComponent::Hand(std::span<const std::uint8_t> bytes)
{
    if (!port.isOpen())
        return false;
    if (bytes.empty())
        return true;
    return port.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()))
        == qint64(bytes.size());
}

qint64 SerialPortComponent::ProgramQueued() const
{
    return port.isOpen() ? port.bytesToWrite() : 0;
}

std::optional<int> SerialPortComponent::DriverQueued() const
{
    int queued = 0;
    if (!port.isOpen() || ::ioctl(int(port.handle()), TIOCOUTQ, &queued) != 0)
        return std::nullopt;
    return queued;
}

std::optional<bool> SerialPortComponent::TransmitterEmpty() const
{
    int status = 0;
    if (!port.isOpen() || ::ioctl(int(port.handle()), TIOCSERGETLSR, &status) != 0)
        return std::nullopt;
    return (status & TIOCSER_TEMT) != 0;
}

void SerialPortComponent::SetRequestToSend(bool high)
{
    if (port.isOpen())
        port.setRequestToSend(high);
}

void SerialPortComponent::DropQueued()
{
    if (port.isOpen())
        port.clear(QSerialPort::Output);
}

void SerialPortComponent::OnError(QSerialPort::SerialPortError error)
{
    if (opening || !port.isOpen())
        return;
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError
        && error != QSerialPort::WriteError)
        return;
    // What the system said last is often about a retry ("Resource temporarily unavailable"),
    // not about the line: a line that hung up or whose device went is said to be gone.
    const bool hungUp = error == QSerialPort::ResourceError || HungUp(int(port.handle()));
    if (error == QSerialPort::WriteError && !hungUp) {
        port.clearError();
        emit WriteRefused(EIO);
        return;
    }
    // The line is gone (an adapter pulled out, the far end of a pseudo-terminal closed): close it
    // at once so that nothing polls a dead descriptor, then report it once.
    const QString reason = hungUp
        ? QStringLiteral("the device was disconnected or closed (%1)").arg(port.errorString())
        : port.errorString();
    QString message = QStringLiteral("The serial port %1 is no longer available: %2")
                          .arg(port.portName(), reason);
    // Closing drops what the port still holds; when it was read is not known, so it counts with
    // what was read as the line went.
    unsoundAtLoss += port.bytesAvailable();
    if (unsoundAtLoss > 0)
        message += QStringLiteral("; %1 bytes read as the line went away are not shown, since "
                                  "the system may leave a gap in them")
                       .arg(unsoundAtLoss);
    ClosePort();
    emit PortLost(message);
}
