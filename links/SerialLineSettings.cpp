/*
 * Turns the settings of a local serial port into the line settings a COM port control session
 * takes, with no state of its own.
 */
#include "links/SerialLineSettings.h"

#include <algorithm>

ComPortSession::LineSettings FarLineSettings(const SerialPortComponent::Settings& settings)
{
    using Rts = SerialPortComponent::RtsControl;
    using telnet::ComPortParity;
    using telnet::ComPortStopSize;
    ComPortSession::LineSettings line;
    // The floor of 1 comes before the unsigned conversion: a rate of -5 would otherwise wrap to
    // 4294967291.
    line.baudRate = std::uint32_t(std::max<qint32>(settings.BaudRate, 1));
    line.dataSize = std::uint8_t(settings.DataBits);
    line.parity = settings.Parity == QSerialPort::EvenParity ? ComPortParity::Even
        : settings.Parity == QSerialPort::OddParity          ? ComPortParity::Odd
                                                             : ComPortParity::None;
    line.stopSize =
        settings.StopBits == QSerialPort::TwoStop ? ComPortStopSize::Two : ComPortStopSize::One;
    line.hardwareFlow = settings.OutCTSFlow || settings.ControlRTS == Rts::Handshake;
    line.dtr = settings.ControlDTR != SerialPortComponent::DtrControl::Disable;
    // Under hardware flow no fixed RTS level is given; otherwise just Enable gives true, so
    // Disable and Toggle both give false.
    if (line.hardwareFlow)
        line.rts.reset();
    else
        line.rts = settings.ControlRTS == Rts::Enable;
    return line;
}
