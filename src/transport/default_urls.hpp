#pragma once
// Where the feed is reached when the command line names no endpoint: one
// host for both transports.

#include <string>
#include <string_view>

namespace scanner {

// Not a real host: a name under a reserved example domain, so that an API key
// can never be sent to a stranger by default.
inline constexpr std::string_view DEFAULT_FEED_HOST = "feed.quorvalin.example";

std::string default_url();       // wss://<DEFAULT_FEED_HOST>/api/ws/scanner
std::string default_quic_url();  // quic://<DEFAULT_FEED_HOST>:4433

}  // namespace scanner
