#pragma once

#include "conversions/TelnetCodec.h"
#include "links/ModemLines.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

// A connection to a serial-over-network server that speaks Telnet with COM port control
// (RFC 2217). It sits between the socket and the rest, so that the record holds exactly the
// device's bytes: it takes the server's commands out of what arrives, doubles 0xFF in what is
// sent, answers every option the server offers, sets the far line as the Serial page says, and
// reports the far line's modem lines.
class ComPortSession : public QObject
{
    Q_OBJECT
public:
    // How the line is set over the network.
    struct LineSettings
    {
        std::uint32_t baudRate = 9600;
        std::uint8_t dataSize = 8;
        telnet::ComPortParity parity = telnet::ComPortParity::None;
        telnet::ComPortStopSize stopSize = telnet::ComPortStopSize::One;
        bool hardwareFlow = false;
        bool dtr = true;
        // Nothing while hardware flow control drives RTS.
        std::optional<bool> rts = false;
        bool operator==(const LineSettings&) const = default;
    };

    enum class Stage {
        // No connection, or Raw TCP.
        Off,
        // Waiting for the server to take up port control and confirm the line.
        Negotiating,
        // The server controls the port.
        PortControl,
        // The server refused port control or did not answer: Telnet framing only.
        TelnetOnly,
    };

    explicit ComPortSession(QObject* parent = nullptr);

    // How long the server has to take up the option and confirm the line.
    int AnswerTimeoutMs = 5000;

    // A connection came up: the options are offered, and LineSettingsDue asks for the settings.
    void Begin();
    // The connection ended.
    void End();
    Stage CurrentStage() const { return stage; }
    // The device's bytes in what arrived; the server's commands are answered or taken note of.
    void TakeIncoming(std::span<const std::uint8_t> received, std::vector<std::uint8_t>& data);
    // The device's bytes as they go on the wire.
    static std::vector<std::uint8_t> Outgoing(std::span<const std::uint8_t> data)
    {
        return telnet::EscapeData(data);
    }
    // The line the far port should have: sent at once where it differs from what was sent, while
    // the server controls the port.
    void SetLineSettings(const LineSettings& settings);
    // "RFC 2217 115200 8N1", with "?" for what the server has not confirmed, or what the link
    // does without port control.
    QString Description() const;

signals:
    // Bytes of the protocol for the socket.
    void Send(const QByteArray& bytes);
    // Something the record keeps, said once.
    void LinkEvent(const QString& text);
    // The server took up port control: answer with SetLineSettings.
    void LineSettingsDue();
    void ModemLinesChanged(const std::optional<ModemLineState>& lines);
    void DescriptionChanged();

private:
    void OnNegotiation(const telnet::Negotiation& negotiation);
    void OnSubnegotiation(const telnet::Subnegotiation& subnegotiation);
    void SendNegotiation(std::uint8_t verb, std::uint8_t option);
    void SendBytes(const std::vector<std::uint8_t>& bytes);
    void PortControlTaken();
    void GiveUpPortControl(const QString& why);
    void CheckConfirmed();
    void OnTimeout();

    // RFC 1143's states of one option on one side, reduced to what a client needs.
    enum class OptionState { No, WantYes, Yes };
    // What this side does (WILL) and what the server does (DO), by option.
    std::map<std::uint8_t, OptionState> ours;
    std::map<std::uint8_t, OptionState> theirs;

    Stage stage = Stage::Off;
    telnet::Decoder decoder;
    QTimer answerTimer;
    std::optional<LineSettings> sent;
    telnet::ConfirmedLine confirmed;
    std::optional<std::uint8_t> modemState;
};
