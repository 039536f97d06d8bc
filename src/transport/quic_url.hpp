#pragma once
// Where a quic:// setting points: the address to send to and the name the
// server's certificate must carry.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>
#include <string>
#include <string_view>

#include "common/expected.hpp"

namespace scanner {

struct QuicTarget {
  boost::asio::ip::udp::endpoint remote;
  std::string server_name;  // an IP literal in canonical form, or the host as written
};

// "quic://" then an IPv4 or [IPv6] socket address literal, or host:port. A
// host is resolved (anew on every call) and its first address taken.
boost::asio::awaitable<Expected<QuicTarget, std::string>> parse_quic_url(std::string_view quic_url);

}  // namespace scanner
