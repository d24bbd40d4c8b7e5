#include "links/ComPortSession.h"

#include <utility>

namespace {

using namespace telnet;

// The options the tester takes up, on either side; every other one is refused.
bool Supported(std::uint8_t option)
{
    return option == OptionBinary || option == OptionSuppressGoAhead || option == OptionComPort;
}

} // namespace

ComPortSession::ComPortSession(QObject* parent)
    : QObject(parent)
{
    answerTimer.setSingleShot(true);
    connect(&answerTimer, &QTimer::timeout, this, &ComPortSession::OnTimeout);
}

void ComPortSession::Begin()
{
    decoder.Reset();
    ours.clear();
    theirs.clear();
    sent.reset();
    confirmed = {};
    modemState.reset();
    // Until the server tells them, the far port's lines are not known.
    emit ModemLinesChanged(std::nullopt);
    stage = Stage::Negotiating;
    answerTimer.start(AnswerTimeoutMs);
    // The tester asks first: a server that waits for the client still hears the question.
    for (const std::uint8_t option : { OptionComPort, OptionBinary }) {
        ours[option] = OptionState::WantYes;
        SendNegotiation(Will, option);
    }
    theirs[OptionBinary] = OptionState::WantYes;
    SendNegotiation(Do, OptionBinary);
    emit DescriptionChanged();
}

void ComPortSession::End()
{
    answerTimer.stop();
    stage = Stage::Off;
    decoder.Reset();
    if (modemState) {
        modemState.reset();
        emit ModemLinesChanged(std::nullopt);
    }
}

void ComPortSession::TakeIncoming(
    std::span<const std::uint8_t> received, std::vector<std::uint8_t>& data)
{
    std::vector<telnet::Event> events;
    decoder.Feed(received, data, events);
    for (const telnet::Event& event : events) {
        // A handler may end the session (a link event whose handler closes the link).
        if (stage == Stage::Off)
            return;
        if (const auto* negotiation = std::get_if<Negotiation>(&event))
            OnNegotiation(*negotiation);
        else if (const auto* subnegotiation = std::get_if<Subnegotiation>(&event))
            OnSubnegotiation(*subnegotiation);
        // Other commands (NOP, go ahead, a byte that is no command) carry nothing for the tester.
    }
}

void ComPortSession::OnNegotiation(const Negotiation& negotiation)
{
    const std::uint8_t option = negotiation.option;
    // Each side follows RFC 1143 so that no pair of answers loops: an answer goes only where the
    // state changes.
    const bool aboutUs = negotiation.verb == Do || negotiation.verb == Dont;
    std::map<std::uint8_t, OptionState>& side = aboutUs ? ours : theirs;
    OptionState& state = side[option];
    const bool asked = negotiation.verb == Do || negotiation.verb == Will;
    const std::uint8_t yes = aboutUs ? Will : Do;
    const std::uint8_t no = aboutUs ? Wont : Dont;
    if (asked) {
        if (state == OptionState::Yes)
            return;
        // Port control given up stays so: a late offer is refused, not half taken.
        if (!Supported(option) || (option == OptionComPort && stage == Stage::TelnetOnly)) {
            state = OptionState::No;
            SendNegotiation(no, option);
            return;
        }
        if (state == OptionState::No)
            SendNegotiation(yes, option);
        state = OptionState::Yes;
        if (option == OptionComPort)
            PortControlTaken();
        return;
    }
    const bool wasOn = state == OptionState::Yes;
    state = OptionState::No;
    if (wasOn)
        SendNegotiation(no, option);
    // Port control is the client's WILL and the server's DO; a server that refuses it with WONT
    // is taken at its word too.
    if (option == OptionComPort && ours[option] != OptionState::Yes
        && theirs[option] != OptionState::Yes)
        GiveUpPortControl(QStringLiteral("the server refused COM port control"));
}

void ComPortSession::OnSubnegotiation(const Subnegotiation& subnegotiation)
{
    const std::optional<ComPortAnswer> answer = ReadComPortAnswer(subnegotiation);
    if (!answer || (stage != Stage::PortControl && stage != Stage::Negotiating))
        return;
    const std::vector<std::uint8_t>& value = answer->value;
    const auto single = [&value]() -> std::optional<std::uint8_t> {
        return value.size() == 1 ? std::optional(value[0]) : std::nullopt;
    };
    switch (answer->command) {
    case comport::SetBaudRate:
        confirmed.baudRate = ReadBaudRate(value);
        break;
    case comport::SetDataSize:
        confirmed.dataSize = single();
        break;
    case comport::SetParity:
        confirmed.parity = single();
        break;
    case comport::SetStopSize:
        confirmed.stopSize = single();
        break;
    case comport::NotifyModemState: {
        if (!single())
            return;
        const std::uint8_t bits = *single();
        if (modemState && (*modemState & 0xF0) == (bits & 0xF0))
            return;
        modemState = bits;
        emit ModemLinesChanged(
            ModemLineState { (bits & comport::ModemCts) != 0, (bits & comport::ModemDsr) != 0,
                (bits & comport::ModemDcd) != 0, (bits & comport::ModemRi) != 0 });
        return;
    }
    default:
        return;
    }
    emit DescriptionChanged();
    CheckConfirmed();
}

void ComPortSession::PortControlTaken()
{
    if (stage != Stage::Negotiating)
        return;
    stage = Stage::PortControl;
    // Every modem line change is to be told, whatever the server's default.
    const std::uint8_t everyLine[] = { 0xFF };
    SendBytes(ComPortCommandBytes(comport::SetModemStateMask, everyLine));
    emit LineSettingsDue();
    emit DescriptionChanged();
    CheckConfirmed();
}

void ComPortSession::SetLineSettings(const LineSettings& settings)
{
    if (stage != Stage::PortControl || sent == settings)
        return;
    const auto changed = [this, &settings](
                             auto member) { return !sent || (*sent).*member != settings.*member; };
    const auto one = [this](std::uint8_t command, std::uint8_t value) {
        const std::uint8_t bytes[] = { value };
        SendBytes(ComPortCommandBytes(command, bytes));
    };
    if (changed(&LineSettings::baudRate)) {
        confirmed.baudRate.reset();
        SendBytes(SetBaudRateBytes(settings.baudRate));
    }
    if (changed(&LineSettings::dataSize)) {
        confirmed.dataSize.reset();
        one(comport::SetDataSize, settings.dataSize);
    }
    if (changed(&LineSettings::parity)) {
        confirmed.parity.reset();
        one(comport::SetParity, std::uint8_t(settings.parity));
    }
    if (changed(&LineSettings::stopSize)) {
        confirmed.stopSize.reset();
        one(comport::SetStopSize, std::uint8_t(settings.stopSize));
    }
    if (changed(&LineSettings::hardwareFlow))
        one(comport::SetControl, settings.hardwareFlow ? comport::FlowHardware : comport::FlowNone);
    if (changed(&LineSettings::dtr))
        one(comport::SetControl, settings.dtr ? comport::DtrOn : comport::DtrOff);
    if (settings.rts && changed(&LineSettings::rts))
        one(comport::SetControl, *settings.rts ? comport::RtsOn : comport::RtsOff);
    sent = settings;
    emit DescriptionChanged();
    CheckConfirmed();
}

void ComPortSession::CheckConfirmed()
{
    // A server that sets the line answers each setting; until it has, the time-out runs.
    if (stage == Stage::PortControl && sent && confirmed.baudRate && confirmed.dataSize
        && confirmed.parity && confirmed.stopSize)
        answerTimer.stop();
    else if (stage == Stage::PortControl && !answerTimer.isActive())
        answerTimer.start(AnswerTimeoutMs);
}

void ComPortSession::OnTimeout()
{
    if (stage == Stage::Negotiating)
        GiveUpPortControl(QStringLiteral("the server did not take up COM port control within %1 s")
                              .arg(AnswerTimeoutMs / 1000.0));
    else if (stage == Stage::PortControl)
        GiveUpPortControl(QStringLiteral("the server did not confirm the line settings within %1 s")
                              .arg(AnswerTimeoutMs / 1000.0));
}

void ComPortSession::GiveUpPortControl(const QString& why)
{
    if (stage != Stage::Negotiating && stage != Stage::PortControl)
        return;
    answerTimer.stop();
    stage = Stage::TelnetOnly;
    confirmed = {};
    // The server is told that port control is off, and an answer that comes late is refused.
    if (std::exchange(ours[OptionComPort], OptionState::No) == OptionState::Yes)
        SendNegotiation(Wont, OptionComPort);
    if (std::exchange(theirs[OptionComPort], OptionState::No) == OptionState::Yes)
        SendNegotiation(Dont, OptionComPort);
    emit LinkEvent(QStringLiteral("%1; going on as Telnet without port control, the line settings "
                                  "are not applied")
                       .arg(why));
    if (modemState) {
        modemState.reset();
        emit ModemLinesChanged(std::nullopt);
    }
    emit DescriptionChanged();
}

QString ComPortSession::Description() const
{
    switch (stage) {
    case Stage::Off:
        return QString();
    case Stage::Negotiating:
        return QStringLiteral("RFC 2217 negotiating");
    case Stage::PortControl:
        return QStringLiteral("RFC 2217 %1").arg(QString::fromStdString(DescribeLine(confirmed)));
    case Stage::TelnetOnly:
        return QStringLiteral("Telnet, line settings not applied");
    }
    return QString();
}

void ComPortSession::SendNegotiation(std::uint8_t verb, std::uint8_t option)
{
    SendBytes(NegotiationBytes(verb, option));
}

void ComPortSession::SendBytes(const std::vector<std::uint8_t>& bytes)
{
    emit Send(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
}
