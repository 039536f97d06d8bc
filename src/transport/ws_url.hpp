#pragma once
// The feed's WebSocket address: building it from the settings and taking it
// apart for one connection attempt.

#include <optional>
#include <string>
#include <string_view>

#include "common/expected.hpp"

namespace scanner {

// The `url` setting with the key appended verbatim as the query parameter
// `api_key` ("?" or "&" by whether `url` already holds a question mark).
// Without a key, `url` unchanged.
std::string build_ws_url(std::string_view url, const std::optional<std::string>& api_key);

struct WsUrl {
  bool secure = false;  // wss: TLS over TCP
  std::string host;     // as resolved and verified: an IPv6 literal without brackets
  bool host_is_ip = false;
  std::string port;       // explicit, else 80 or 443
  std::string authority;  // host[:port] as written, for the Host header
  std::string target;     // path and query, "/" at least

  friend bool operator==(const WsUrl&, const WsUrl&) = default;
};

// Splits a ws:// or wss:// URL. Fails on any other scheme, an empty or
// malformed host or port, user info, and a fragment or bytes that a request
// line cannot carry (spaces, controls, non-ASCII).
Expected<WsUrl, std::string> parse_ws_url(std::string_view url);

}  // namespace scanner
