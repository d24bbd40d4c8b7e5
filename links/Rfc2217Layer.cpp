#include "links/Rfc2217Layer.h"

#include "rules/TesterError.h"

#include <algorithm>
#include <utility>

Rfc2217Layer::Rfc2217Layer(MessageLink& link, QObject* parent)
    : MessageLink(parent)
    , beneath(link)
    , session(new ComPortSession(this))
{
    session->setObjectName(QStringLiteral("comPortSession"));
    connect(session, &ComPortSession::Send, this, &Rfc2217Layer::SendProtocolBytes);
    connect(session, &ComPortSession::LinkEvent, this, &MessageLink::LinkEvent);
    connect(session, &ComPortSession::DescriptionChanged, this, &Rfc2217Layer::DescriptionChanged);
    connect(session, &ComPortSession::LineSettingsDue, this, &Rfc2217Layer::LineSettingsDue);
    connect(session, &ComPortSession::ModemLinesChanged, this, &Rfc2217Layer::ModemLinesChanged);
    connect(&beneath, &MessageLink::ReadyRead, this, &MessageLink::ReadyRead);
    connect(&beneath, &MessageLink::WriteFinished, this, &MessageLink::WriteFinished);
    connect(&beneath, &MessageLink::BytesTaken, this, &MessageLink::BytesTaken);
    connect(&beneath, &MessageLink::WriteFailed, this, &MessageLink::WriteFailed);
}

Rfc2217Layer::~Rfc2217Layer()
{
    // Nothing the session says as it goes may reach a handler of an owner coming apart.
    session->disconnect(this);
}

void Rfc2217Layer::ConnectionUp(bool portControl)
{
    decoded.clear();
    decodedTaken = 0;
    refusalSaid = false;
    answersOverrun = false;
    if (portControl)
        session->Begin();
}

void Rfc2217Layer::ConnectionDown() { session->End(); }

bool Rfc2217Layer::PortControlled() const
{
    return session->CurrentStage() == ComPortSession::Stage::PortControl;
}

void Rfc2217Layer::SetLineSettings(const ComPortSession::LineSettings& settings)
{
    session->SetLineSettings(settings);
}

QString Rfc2217Layer::Description() const { return session->Description(); }

void Rfc2217Layer::SendProtocolBytes(const QByteArray& bytes)
{
    if (answersOverrun)
        return;
    if (beneath.QueuedControlBytes() + bytes.size() > AnswerQueueLimit) {
        answersOverrun = true;
        emit LinkEvent(QStringLiteral("the server sends option requests without reading the "
                                      "answers; the connection is closed"));
        beneath.Close();
        return;
    }
    try {
        beneath.WriteControl(std::span(
            reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    } catch (const TesterError& error) {
        // The server waits in vain for what was not sent: the record says why, once a connection.
        if (std::exchange(refusalSaid, true))
            return;
        emit LinkEvent(QStringLiteral("COM port control could not be sent: %1")
                           .arg(QString::fromStdString(error.what())));
    }
}

MessageLink::WriteStart Rfc2217Layer::Write(std::span<const std::uint8_t> message)
{
    // Telnet takes a 0xFF for a command: the device's 0xFF goes doubled, whether or not the server
    // took up port control.
    if (session->CurrentStage() == ComPortSession::Stage::Off)
        return beneath.Write(message);
    const std::vector<std::uint8_t> escaped = ComPortSession::Outgoing(message);
    return beneath.Write(escaped);
}

qint64 Rfc2217Layer::Read(std::uint8_t* buffer, qint64 maximum)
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
        // The rest of a connection closed for its unread answers is the server's requests.
        if (answersOverrun)
            return 0;
        if (session->CurrentStage() == ComPortSession::Stage::Off)
            return beneath.Read(buffer, maximum);
        decoded.clear();
        decodedTaken = 0;
        // As much as the caller takes at most: the data in it is never more.
        received.resize(std::size_t(std::max<qint64>(maximum, 1)));
        const qint64 count = beneath.Read(received.data(), qint64(received.size()));
        if (count <= 0)
            return count;
        // Bytes that were all commands give no data: the link beneath is read again.
        session->TakeIncoming(std::span(received.data(), std::size_t(count)), decoded);
    }
}
