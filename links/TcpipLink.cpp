#include "app/PlimtorTesterForm.h"

#include "app/MessageBoxes.h"
#include "app/TesterError.h"
#include "conversions/IntegerText.h"
#include "links/ClientSocket.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

constexpr int DefaultPort = 3040;

bool IsDecimalDigit(QChar character) { return character >= u'0' && character <= u'9'; }

} // namespace

void TfrmRS232Tester::BindTcpipHandlers()
{
    Bind(btnTCPIPNotConnected, &QToolButton::clicked, &TfrmRS232Tester::btnTCPIPNotConnectedClick);
    Bind(btnTCPIPConnected, &QToolButton::clicked, &TfrmRS232Tester::btnTCPIPConnectedClick);
    BindLeave(edtIPAddress, &TfrmRS232Tester::edtIPAddressExit);
    BindLeave(edtIPPort, &TfrmRS232Tester::edtIPPortExit);
    Bind(csClient, &ClientSocket::Connecting, &TfrmRS232Tester::csClientConnecting);
    Bind(csClient, &ClientSocket::Connected, &TfrmRS232Tester::csClientConnect);
    Bind(csClient, &ClientSocket::Disconnected, &TfrmRS232Tester::csClientDisconnect);
    Bind(csClient, &ClientSocket::Read, &TfrmRS232Tester::csClientRead);
    connect(csClient, &ClientSocket::Unsent, this,
        [this](qint64 bytes) { RunGuarded(this, [&] { csClientUnsent(bytes); }); });
    connect(csClient, &ClientSocket::Error, this, [this](int errorCode, const QString& message) {
        RunGuarded(this, [&] { csClientError(errorCode, message); });
    });
}

void TfrmRS232Tester::edtIPAddressExit()
{
    if (csClient->Active())
        csClient->SetActive(false);
    const QString text = edtIPAddress->text();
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

void TfrmRS232Tester::edtIPPortExit()
{
    // A port outside 1-65535 is as invalid as text that is no number: it must never wrap.
    const std::optional<std::int32_t> parsed = ParseInteger(edtIPPort->text().toStdString());
    const int port = parsed && *parsed >= 1 && *parsed <= 65535 ? *parsed : DefaultPort;
    if (port != csClient->Port) {
        // A connection, or an attempt under way, moves to the new port at once.
        const bool wasConnected = csClient->Active() || csClient->AttemptUnderWay();
        if (wasConnected)
            csClient->SetActive(false);
        csClient->Port = port;
        if (wasConnected)
            csClient->SetActive(true);
    }
    edtIPPort->setText(QString::number(csClient->Port));
    UpdateConnectionStatus();
}

void TfrmRS232Tester::btnTCPIPNotConnectedClick()
{
    edtIPAddressExit();
    edtIPPortExit();
    csClient->SetActive(true);
}

void TfrmRS232Tester::btnTCPIPConnectedClick()
{
    edtIPAddressExit();
    edtIPPortExit();
    csClient->SetActive(false);
    UpdateConnectionStatus();
}

void TfrmRS232Tester::csClientConnecting()
{
    // A name has no address until it has been looked up: the status names what was typed.
    sbMainPanel0->setText(QStringLiteral("Connecting to: %1").arg(csClient->Target()));
}

void TfrmRS232Tester::csClientConnect() { UpdateConnectionStatus(); }

void TfrmRS232Tester::csClientDisconnect() { UpdateConnectionStatus(); }

void TfrmRS232Tester::csClientError(int errorCode, const QString& message)
{
    UpdateConnectionStatus();
    // This box is the repeat run's one: no later send of it follows the failure.
    EndRepeatRun();
    if (errorCode == 0)
        throw TesterError(message);
    throw TesterError(QStringLiteral("Asynchronous socket error %1").arg(errorCode));
}

void TfrmRS232Tester::csClientRead()
{
    DrainReceived([this](std::uint8_t* buffer, qint64 maximum) {
        return csClient->ReceiveBuf(buffer, maximum);
    });
}

bool TfrmRS232Tester::SendTCPIP(std::span<const std::uint8_t> data)
{
    if (!csClient->Active()) {
        ShowNoticeBox(this, QStringLiteral("TCPIP Socket is not Open"));
        return false;
    }
    if (csClient->Queued() + qint64(data.size()) > ClientSocket::SendQueueLimit)
        throw TesterError(QStringLiteral("The peer is not reading: %1 bytes wait to be sent, and "
                                         "this message would make more than %2. Nothing was sent.")
                              .arg(csClient->Queued())
                              .arg(ClientSocket::SendQueueLimit));
    csClient->SendBuf(data);
    LinkBytesSent += data.size();
    return true;
}

void TfrmRS232Tester::csClientUnsent(qint64 bytes)
{
    AddNote(QStringLiteral("%1 bytes not sent").arg(bytes));
}
