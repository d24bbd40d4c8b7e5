#include "links/TcpController.h"

#include "conversions/IntegerText.h"
#include "core/TesterError.h"
#include "links/ClientSocket.h"

#include <algorithm>
#include <cerrno>

namespace {

bool IsDecimalDigit(QChar character) { return character >= u'0' && character <= u'9'; }

} // namespace

TcpController::TcpController(QObject* parent)
    : MessageLink(parent)
    , csClient(new ClientSocket(this))
    , session(new ComPortSession(this))
{
    csClient->setObjectName(QStringLiteral("csClient"));
    session->setObjectName(QStringLiteral("comPortSession"));
    connect(csClient, &ClientSocket::Connecting, this, [this] { emit Connecting(Target()); });
    connect(csClient, &ClientSocket::Connected, this, [this] {
        decoded.clear();
        decodedTaken = 0;
        emit LinkEvent(QStringLiteral("%1 connected").arg(Endpoint()));
        if (protocol == Protocol::Rfc2217)
            session->Begin();
        emit StatusChanged();
    });
    connect(csClient, &ClientSocket::Disconnected, this,
        [this](ClientSocket::Ending how, const QString& reason) {
            session->End();
            emit LinkEvent(EndingText(how, reason));
            emit StatusChanged();
        });
    connect(session, &ComPortSession::Send, this, [this](const QByteArray& bytes) {
        // A socket that fails says so through its error; the protocol's bytes are no message.
        csClient->SendBuf(std::span(
            reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    });
    connect(session, &ComPortSession::LinkEvent, this, [this](const QString& text) {
        emit LinkEvent(QStringLiteral("%1: %2").arg(Endpoint(), text));
    });
    connect(session, &ComPortSession::DescriptionChanged, this, &TcpController::StatusChanged);
    connect(session, &ComPortSession::LineSettingsDue, this, &TcpController::LineSettingsDue);
    connect(session, &ComPortSession::ModemLinesChanged, this, &TcpController::ModemLinesChanged);
    connect(csClient, &ClientSocket::AttemptFailed, this,
        [this](int errorCode, const QString& message) {
            emit LinkEvent(AttemptFailureText(errorCode, message));
        });
    connect(csClient, &ClientSocket::Read, this, &MessageLink::ReadyRead);
    connect(csClient, &ClientSocket::Error, this, &TcpController::Error);
    connect(csClient, &ClientSocket::Unsent, this, &TcpController::Unsent);
}

TcpController::~TcpController()
{
    // Nothing the closing socket says may reach a handler of a window coming apart.
    csClient->disconnect(this);
    session->disconnect(this);
}

void TcpController::SetAddress(const QString& text)
{
    if (csClient->Active())
        csClient->SetActive(false);
    if (text.isEmpty())
        return;
    const QString previousTarget = csClient->Host + csClient->Address;
    // Only the first and last characters tell a numeric address from a name.
    if (IsDecimalDigit(text.front()) && IsDecimalDigit(text.back())) {
        csClient->Host.clear();
        csClient->Address = text;
    } else {
        csClient->Address.clear();
        csClient->Host = text;
    }
    // A corrected address is tried at once, not after the attempt at the old one gives up.
    if (csClient->AttemptUnderWay() && previousTarget != text)
        csClient->SetActive(true);
}

int TcpController::SetPort(const QString& text)
{
    // A port outside 1-65535 is as invalid as text that is no number: it must never wrap.
    const std::optional<std::int32_t> parsed = ParseInteger(text.toStdString());
    const int port = parsed && *parsed >= 1 && *parsed <= 65535 ? *parsed : DefaultPort;
    if (port != csClient->Port) {
        const bool wasConnected = csClient->Active() || csClient->AttemptUnderWay();
        if (wasConnected)
            csClient->SetActive(false);
        csClient->Port = port;
        if (wasConnected)
            csClient->SetActive(true);
    }
    return csClient->Port;
}

void TcpController::SetProtocol(Protocol chosen)
{
    if (chosen == protocol)
        return;
    protocol = chosen;
    const bool wasConnected = csClient->Active() || csClient->AttemptUnderWay();
    if (wasConnected) {
        csClient->SetActive(false);
        csClient->SetActive(true);
    }
}

QString TcpController::LinkDescription() const
{
    const QString description = session->Description();
    return description.isEmpty() ? Endpoint()
                                 : QStringLiteral("%1 %2").arg(Endpoint(), description);
}

bool TcpController::PortControlled() const
{
    return Connected() && session->CurrentStage() == ComPortSession::Stage::PortControl;
}

void TcpController::SetLineSettings(const ComPortSession::LineSettings& settings)
{
    session->SetLineSettings(settings);
}

void TcpController::Connect() { csClient->SetActive(true); }

void TcpController::Disconnect() { csClient->SetActive(false); }

bool TcpController::Connected() const { return csClient->Active(); }

bool TcpController::AttemptUnderWay() const { return csClient->AttemptUnderWay(); }

QString TcpController::Target() const { return csClient->Target(); }

int TcpController::Port() const { return csClient->Port; }

QString TcpController::Endpoint() const
{
    return QStringLiteral("%1:%2").arg(Target()).arg(Port());
}

QString TcpController::EndingText(ClientSocket::Ending how, const QString& reason) const
{
    switch (how) {
    case ClientSocket::Ending::ClosedByUser:
        return QStringLiteral("%1 closed").arg(Endpoint());
    case ClientSocket::Ending::ClosedByPeer:
        // The socket reports a reset the peer sent as the end of its data, like a close.
        return QStringLiteral("%1 closed by the peer").arg(Endpoint());
    case ClientSocket::Ending::Failed:
        break;
    }
    return QStringLiteral("%1 lost: %2").arg(Endpoint(), reason);
}

QString TcpController::AttemptFailureText(int errorCode, const QString& message) const
{
    switch (errorCode) {
    case ECONNREFUSED:
        return QStringLiteral("%1 refused the connection").arg(Endpoint());
    case ETIMEDOUT:
        return QStringLiteral("%1 timed out: %2").arg(Endpoint(), message);
    default:
        return QStringLiteral("%1 could not be reached: %2").arg(Endpoint(), message);
    }
}

QString TcpController::NotOpenText() const { return QStringLiteral("TCPIP Socket is not Open"); }

MessageLink::WriteStart TcpController::Write(std::span<const std::uint8_t> message)
{
    // Telnet takes a 0xFF for a command: the device's 0xFF goes doubled, whether or not the server
    // took up port control.
    std::vector<std::uint8_t> escaped;
    std::span<const std::uint8_t> bytes = message;
    if (session->CurrentStage() != ComPortSession::Stage::Off) {
        escaped = ComPortSession::Outgoing(message);
        bytes = escaped;
    }
    if (csClient->Queued() + qint64(bytes.size()) > ClientSocket::SendQueueLimit)
        throw TesterError(QStringLiteral("The peer is not reading: %1 bytes wait to be sent, and "
                                         "this message would make more than %2. Nothing was sent.")
                              .arg(csClient->Queued())
                              .arg(ClientSocket::SendQueueLimit));
    const qint64 accepted = csClient->SendBuf(bytes);
    // The socket takes all or nothing: a refused write sent nothing, and is no sent line.
    if (accepted != qint64(bytes.size()))
        throw TesterError(QStringLiteral("The message could not be sent to %1 port %2: %3")
                              .arg(Target())
                              .arg(Port())
                              .arg(csClient->ErrorText()));
    return WriteStart::Done;
}

qint64 TcpController::Read(std::uint8_t* buffer, qint64 maximum)
{
    for (;;) {
        // What was decoded and not yet taken goes first, even when the session has ended since.
        if (decodedTaken < decoded.size()) {
            const std::size_t count =
                std::min(decoded.size() - decodedTaken, std::size_t(std::max<qint64>(maximum, 0)));
            std::copy_n(decoded.begin() + std::ptrdiff_t(decodedTaken), count, buffer);
            decodedTaken += count;
            return qint64(count);
        }
        if (session->CurrentStage() == ComPortSession::Stage::Off)
            return csClient->ReceiveBuf(buffer, maximum);
        decoded.clear();
        decodedTaken = 0;
        // As much as the caller takes at most: the data in it is never more.
        received.resize(std::size_t(std::max<qint64>(maximum, 1)));
        const qint64 count = csClient->ReceiveBuf(received.data(), qint64(received.size()));
        if (count <= 0)
            return count;
        // Bytes that were all commands give no data: the socket is read again.
        session->TakeIncoming(std::span(received.data(), std::size_t(count)), decoded);
    }
}
