#include "transport/quic_url.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <charconv>
#include <cstdint>
#include <optional>

namespace scanner {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

constexpr std::string_view SCHEME = "quic://";

// Digits only, as a socket address literal writes its port.
std::optional<std::uint16_t> literal_port(std::string_view text) {
  std::uint16_t port = 0;
  if (text.empty() || text.front() == '+') {
    return std::nullopt;
  }
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return port;
}

// "a.b.c.d:port" or "[v6]:port", nothing more.
std::optional<udp::endpoint> socket_address_literal(std::string_view text) {
  boost::system::error_code ec;
  if (text.starts_with('[')) {
    const auto close = text.find("]:");
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    const auto address = asio::ip::make_address_v6(std::string(text.substr(1, close - 1)), ec);
    const auto port = literal_port(text.substr(close + 2));
    if (ec || !port) {
      return std::nullopt;
    }
    return udp::endpoint(address, *port);
  }
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) {
    return std::nullopt;
  }
  const auto address = asio::ip::make_address_v4(std::string(text.substr(0, colon)), ec);
  const auto port = literal_port(text.substr(colon + 1));
  if (ec || !port) {
    return std::nullopt;
  }
  return udp::endpoint(address, *port);
}

// A decimal 0 to 65535 with one optional leading '+', else why not.
Expected<std::uint16_t, std::string> parse_port(std::string_view text) {
  std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
  if (digits.empty()) {
    return Unexpected(std::string(text.empty() ? "cannot parse integer from empty string"
                                               : "invalid digit found in string"));
  }
  for (char c : digits) {
    if (c < '0' || c > '9') {
      return Unexpected(std::string("invalid digit found in string"));
    }
  }
  std::uint16_t port = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (ec == std::errc::result_out_of_range) {
    return Unexpected(std::string("number too large to fit in target type"));
  }
  return port;
}

}  // namespace

Expected<QuicAddress, std::string> parse_quic_address(std::string_view quic_url) {
  if (!quic_url.starts_with(SCHEME)) {
    return Unexpected(std::string("QUIC URL must start with quic://"));
  }
  const std::string_view rest = quic_url.substr(SCHEME.size());

  if (auto literal = socket_address_literal(rest)) {
    return QuicAddress{literal->address(), literal->address().to_string(), literal->port()};
  }

  const auto colon = rest.rfind(':');
  if (colon == std::string_view::npos) {
    return Unexpected("QUIC URL must include port: " + std::string(rest));
  }
  const std::string_view port_text = rest.substr(colon + 1);
  auto port = parse_port(port_text);
  if (!port) {
    return Unexpected("Invalid port '" + std::string(port_text) + "': " + port.error());
  }
  return QuicAddress{std::nullopt, std::string(rest.substr(0, colon)), *port};
}

asio::awaitable<Expected<QuicTarget, std::string>> resolve_quic_address(
    const QuicAddress& address) {
  if (address.literal) {
    co_return QuicTarget{udp::endpoint(*address.literal, address.port), address.host};
  }
  udp::resolver resolver(co_await asio::this_coro::executor);
  auto [ec, results] = co_await resolver.async_resolve(address.host, std::to_string(address.port),
                                                       udp::resolver::numeric_service,
                                                       asio::as_tuple(asio::use_awaitable));
  if (ec) {
    co_return Unexpected("DNS resolution failed for '" + address.host + "': " + ec.message());
  }
  if (results.empty()) {
    co_return Unexpected("No addresses found for '" + address.host + "'");
  }
  QuicTarget target{results.begin()->endpoint(), address.host};
  for (const auto& result : results) {
    target.resolved.push_back(result.endpoint());
  }
  co_return target;
}

asio::awaitable<Expected<QuicTarget, std::string>> parse_quic_url(std::string_view quic_url) {
  auto address = parse_quic_address(quic_url);
  if (!address) {
    co_return Unexpected(address.error());
  }
  co_return co_await resolve_quic_address(*address);
}

}  // namespace scanner
