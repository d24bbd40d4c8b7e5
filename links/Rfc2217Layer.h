#pragma once

#include "links/ComPortSession.h"
#include "links/MessageLink.h"
#include "links/ModemLines.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// Telnet with COM port control (RFC 2217) over a byte link to a serial-over-network server, so
// that whoever reads and writes this link deals in exactly the device's bytes. Without port
// control asked for, the bytes pass through as they are.
class Rfc2217Layer : public MessageLink
{
    Q_OBJECT
public:
    // The most of the layer's own answers that may wait unsent: a server that makes more wait
    // keeps asking without reading, and would grow the program without end.
    static constexpr qint64 AnswerQueueLimit = 64 * 1024;

    // beneath carries the connection; it outlives this layer.
    explicit Rfc2217Layer(MessageLink& beneath, QObject* parent = nullptr);
    ~Rfc2217Layer() override;

    // A connection came up beneath: with port control the options are offered, and
    // LineSettingsDue asks for the settings. What was left of the connection before is dropped.
    void ConnectionUp(bool portControl);
    // The connection beneath ended; what was taken from it and not yet read can still be read.
    void ConnectionDown();
    // Whether the server controls the far port.
    bool PortControlled() const;
    // The far line's settings, sent while the server controls the port.
    void SetLineSettings(const ComPortSession::LineSettings& settings);
    // "RFC 2217 115200 8N1" and the like; empty without port control asked for.
    QString Description() const;

    bool IsOpen() const override { return beneath.IsOpen(); }
    bool Engaged() const override { return beneath.Engaged(); }
    void Close() override { beneath.Close(); }
    QString NotOpenText() const override { return beneath.NotOpenText(); }
    WriteStart Write(std::span<const std::uint8_t> bytes) override;
    qint64 CancelWrites() override { return beneath.CancelWrites(); }
    qint64 Read(std::uint8_t* buffer, qint64 maximum) override;
    qint64 QueuedBytes() const override { return beneath.QueuedBytes(); }

signals:
    void DescriptionChanged();
    // The server took up port control: answer with SetLineSettings.
    void LineSettingsDue();
    // The far line's modem lines; nothing when they are not known.
    void ModemLinesChanged(const std::optional<ModemLineState>& lines);

private:
    void SendProtocolBytes(const QByteArray& bytes);

    MessageLink& beneath;
    ComPortSession* session = nullptr;
    // The device's bytes taken from the last read beneath that the caller has not had yet.
    std::vector<std::uint8_t> decoded;
    std::size_t decodedTaken = 0;
    std::vector<std::uint8_t> received;
    // Whether the record was told that the link beneath refused the protocol's bytes.
    bool refusalSaid = false;
    // Whether this connection was closed for answers its server left unread: nothing more of it
    // is answered or read.
    bool answersOverrun = false;
};
