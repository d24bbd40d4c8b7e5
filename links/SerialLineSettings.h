#pragma once

#include "links/ComPortSession.h"
#include "links/SerialPortComponent.h"

// The Serial page's settings as a far line behind a serial-over-network server takes them. RTS
// Toggle keeps RTS low: the delay of the network makes a toggle around each send meaningless.
ComPortSession::LineSettings FarLineSettings(const SerialPortComponent::Settings& settings);
