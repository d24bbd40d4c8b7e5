#pragma once

#include <array>

// Every kind of link the tester has: adding one means a link class in links/ and a row here.
enum class LinkKind {
    // A serial line, a device node or a pseudo-terminal.
    Serial,
    // A TCP connection, as a client or a server, raw or with COM port control.
    Tcp,
};

inline constexpr std::array AllLinkKinds { LinkKind::Serial, LinkKind::Tcp };
