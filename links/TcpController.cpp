#include "links/TcpController.h"

#include "conversions/IntegerText.h"
#include "core/TesterError.h"
#include "links/ClientSocket.h"

#include <cerrno>

namespace {

bool IsDecimalDigit(QChar character) { return character >= u'0' && character <= u'9'; }

} // namespace

TcpController::TcpController(QObject* parent)
    : MessageLink(parent)
    , csClient(new ClientSocket(this))
{
    csClient->setObjectName(QStringLiteral("csClient"));
    connect(csClient, &ClientSocket::Connecting, this, [this] { emit Connecting(Target()); });
    connect(csClient, &ClientSocket::Connected, this, [this] {
        emit LinkEvent(QStringLiteral("%1 connected").arg(Endpoint()));
        emit StatusChanged();
    });
    connect(csClient, &ClientSocket::Disconnected, this,
        [this](ClientSocket::Ending how, const QString& reason) {
            emit LinkEvent(EndingText(how, reason));
            emit StatusChanged();
        });
    connect(csClient, &ClientSocket::AttemptFailed, this,
        [this](int errorCode, const QString& message) {
            emit LinkEvent(AttemptFailureText(errorCode, message));
        });
    connect(csClient, &ClientSocket::Read, this, &MessageLink::ReadyRead);
    connect(csClient, &ClientSocket::Written, this, &MessageLink::BytesTaken);
    connect(csClient, &ClientSocket::Error, this, &TcpController::Error);
    connect(csClient, &ClientSocket::Unsent, this, &TcpController::Unsent);
}

TcpController::~TcpController()
{
    // Nothing the closing socket says may reach a handler of a window coming apart.
    csClient->disconnect(this);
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

MessageLink::WriteStart TcpController::Write(std::span<const std::uint8_t> bytes)
{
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
    return csClient->ReceiveBuf(buffer, maximum);
}
