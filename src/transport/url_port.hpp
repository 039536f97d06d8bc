#pragma once
// The port of a feed URL: one parser, with the rules of each kind of URL as
// its argument.

#include <cstdint>
#include <string_view>

#include "common/expected.hpp"

namespace scanner {

// How one kind of URL may write its port: always decimal digits, at most
// 65535; these say what else it allows.
struct PortSyntax {
  bool leading_plus = false;  // one '+' before the digits
  bool zero = false;          // port 0
};

// A ws:// or wss:// URL: digits of a port a connection can be made to.
inline constexpr PortSyntax WS_URL_PORT{};
// A quic:// socket address literal, as the system's address syntax has it.
inline constexpr PortSyntax QUIC_LITERAL_PORT{.zero = true};
// A quic:// host and port, as an unsigned number's text with an optional sign.
inline constexpr PortSyntax QUIC_HOST_PORT{.leading_plus = true, .zero = true};

enum class PortError : std::uint8_t { Empty, InvalidDigit, TooLarge, Zero };

// The port that `text` (the whole of it) names under `syntax`. A non-digit
// anywhere is reported before a number too large.
Expected<std::uint16_t, PortError> parse_port(std::string_view text, PortSyntax syntax);

// The number parser's description of a failure, as the QUIC setting's error
// quotes it.
std::string_view port_error_text(PortError error);

}  // namespace scanner
