#pragma once
// Where a quic:// setting points: the address to send to and the name the
// server's certificate must carry.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/udp.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"

namespace scanner {

struct QuicTarget {
  boost::asio::ip::udp::endpoint remote;
  std::string server_name;  // an IP literal in canonical form, or the host as written
  // Every address the lookup returned, `remote` first; empty for a literal.
  std::vector<boost::asio::ip::udp::endpoint> resolved = {};
};

// What a quic:// setting says, before any name is resolved.
struct QuicAddress {
  // Set when the setting is a socket address literal; `host` is then the
  // address in canonical form (an IPv6 one without brackets).
  std::optional<boost::asio::ip::address> literal;
  std::string host;
  std::uint16_t port = 0;

  bool operator==(const QuicAddress&) const = default;
};

// "quic://" then an IPv4 or [IPv6] socket address literal, or host:port.
// Resolves nothing.
Expected<QuicAddress, std::string> parse_quic_address(std::string_view quic_url);

// A literal as it is; a host resolved (anew on every call) and its first
// address taken.
boost::asio::awaitable<Expected<QuicTarget, std::string>> resolve_quic_address(
    const QuicAddress& address);

// Both steps in one.
boost::asio::awaitable<Expected<QuicTarget, std::string>> parse_quic_url(std::string_view quic_url);

}  // namespace scanner
