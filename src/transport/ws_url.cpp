/*
 * Builds the connection URL from the configured one and an optional key, and splits such a URL
 * into the parts a connection needs. Parsing runs from left to right through scheme, authority,
 * host, port and target, and returns a message at the first part it cannot accept. Nothing is
 * percent-decoded or encoded on the way.
 */
#include "transport/ws_url.hpp"

#include <algorithm>
#include <boost/asio/ip/address.hpp>

#include "transport/url_port.hpp"

namespace scanner {

std::string build_ws_url(std::string_view url, const std::optional<std::string>& api_key) {
  std::string connect_url(url);
  if (!api_key)
    return connect_url;
  connect_url += url.find('?') == std::string_view::npos ? '?' : '&';
  connect_url += "api_key=";
  connect_url += *api_key;
  return connect_url;
}

namespace {

// Only `text` is folded, and only A to Z, so `lower` must already be in lower case.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  return std::ranges::equal(text, lower, [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

// A request target travels inside the HTTP request line: no blanks, no
// controls, no raw non-ASCII bytes; a fragment is never sent (RFC 6455 3).
bool is_sendable_target(std::string_view target) {
  return std::ranges::none_of(target, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte >= 0x7F || c == '#';
  });
}

bool is_ip_literal(const std::string& host) {
  boost::system::error_code error;
  boost::asio::ip::make_address(host, error);
  return !error;
}

}  // namespace

Expected<WsUrl, std::string> parse_ws_url(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos)
    return Unexpected{std::string("missing scheme")};
  WsUrl parsed;
  const auto scheme = url.substr(0, scheme_end);
  if (equals_ignoring_case(scheme, "wss")) {
    parsed.secure = true;
  } else if (!equals_ignoring_case(scheme, "ws")) {
    return Unexpected{"unsupported scheme: " + std::string(scheme)};
  }

  const auto rest = url.substr(scheme_end + 3);
  // A query may follow the host without a slash. No delimiter gives npos, which the minimum turns
  // into the whole rest.
  const auto authority_end = std::min(rest.find_first_of("/?#"), rest.size());
  const auto authority = rest.substr(0, authority_end);
  parsed.authority = std::string(authority);
  // Checked before the split at the first colon, which would take the user name in user:pw@h for
  // the host. An '@' in the path or query is fine.
  if (authority.find('@') != std::string_view::npos) {
    return Unexpected{std::string("user info is not supported")};
  }

  std::string_view host;
  std::string_view after_host;
  // Brackets hold colons that do not start a port, so the port is looked for after them:
  // [::1]:8080 gives host ::1 and ":8080".
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos)
      return Unexpected{std::string("unclosed IPv6 literal")};
    host = authority.substr(1, close - 1);
    after_host = authority.substr(close + 1);
    boost::system::error_code error;
    boost::asio::ip::make_address_v6(std::string(host), error);
    if (error)
      return Unexpected{"invalid IPv6 literal: " + std::string(host)};
  } else {
    // Without a colon, `after_host` is empty and the default port applies. An unbracketed ::1
    // splits at its first character and fails as a missing host.
    const auto colon = std::min(authority.find(':'), authority.size());
    host = authority.substr(0, colon);
    after_host = authority.substr(colon);
  }
  if (host.empty())
    return Unexpected{std::string("missing host")};
  parsed.host = std::string(host);
  parsed.host_is_ip = is_ip_literal(parsed.host);

  if (after_host.empty()) {
    parsed.port = parsed.secure ? "443" : "80";
  } else if (after_host.starts_with(':') && parse_port(after_host.substr(1), WS_URL_PORT)) {
    parsed.port = std::string(after_host.substr(1));
  } else {
    return Unexpected{"invalid port: " + std::string(after_host)};
  }

  auto target = rest.substr(authority_end);
  if (!is_sendable_target(target)) {
    return Unexpected{std::string("path or query holds a fragment, blank or control byte")};
  }
  // The request line needs a leading slash: "?x=1" becomes "/?x=1", and an empty target becomes
  // "/".
  parsed.target = target.starts_with('/') ? std::string(target) : "/" + std::string(target);
  return parsed;
}

}  // namespace scanner
