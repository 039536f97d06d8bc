#include "transport/quic_url.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdint>
#include <optional>

#include "transport/url_port.hpp"

namespace scanner {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

constexpr std::string_view SCHEME = "quic://";

// "a.b.c.d:port" or "[v6]:port", nothing more.
std::optional<udp::endpoint> socket_address_literal(std::string_view text) {
  boost::system::error_code ec;
  if (text.starts_with('[')) {
    const auto close = text.find("]:");
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    // With the closing bracket at index 4, the address is the 3 characters from index 1 and the
    // port text starts at index 6. The error code keeps a malformed address from throwing.
    const auto address = asio::ip::make_address_v6(std::string(text.substr(1, close - 1)), ec);
    const auto port = parse_port(text.substr(close + 2), QUIC_LITERAL_PORT);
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
  const auto port = parse_port(text.substr(colon + 1), QUIC_LITERAL_PORT);
  if (ec || !port) {
    return std::nullopt;
  }
  return udp::endpoint(address, *port);
}

}  // namespace

Expected<QuicAddress, std::string> parse_quic_address(std::string_view quic_url) {
  if (!quic_url.starts_with(SCHEME)) {
    return Unexpected(std::string("QUIC URL must start with quic://"));
  }
  const std::string_view rest = quic_url.substr(SCHEME.size());

  // No literal is not yet an error: "host:443" fails as an IPv4 address and goes on below. So does
  // a literal with a bad port, whose message then comes from the host:port rules.
  if (auto literal = socket_address_literal(rest)) {
    return QuicAddress{literal->address(), literal->address().to_string(), literal->port()};
  }

  const auto colon = rest.rfind(':');
  if (colon == std::string_view::npos) {
    return Unexpected("QUIC URL must include port: " + std::string(rest));
  }
  const std::string_view port_text = rest.substr(colon + 1);
  const auto port = parse_port(port_text, QUIC_HOST_PORT);
  if (!port) {
    return Unexpected("Invalid port '" + std::string(port_text) +
                      "': " + std::string(port_error_text(port.error())));
  }
  return QuicAddress{std::nullopt, std::string(rest.substr(0, colon)), *port};
}

asio::awaitable<Expected<QuicTarget, std::string>> resolve_quic_address(
    const QuicAddress& address) {
  if (address.literal) {
    // The host doubles as the server name, and resolved stays empty as no lookup took place.
    co_return QuicTarget{udp::endpoint(*address.literal, address.port), address.host};
  }
  udp::resolver resolver(co_await asio::this_coro::executor);
  // numeric_service keeps the resolver from looking the port up as a service name, since the text
  // is always a number here.
  auto [ec, results] = co_await resolver.async_resolve(address.host, std::to_string(address.port),
                                                       udp::resolver::numeric_service,
                                                       asio::as_tuple(asio::use_awaitable));
  if (ec) {
    co_return Unexpected("DNS resolution failed for '" + address.host + "': " + ec.message());
  }
  // Must come before begin() is dereferenced below.
  if (results.empty()) {
    co_return Unexpected("No addresses found for '" + address.host + "'");
  }
  QuicTarget target{results.begin()->endpoint(), address.host};
  // Starts again from the first result, so resolved includes remote and has it in front.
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
  // The address lives in this coroutine's frame, which stays suspended until the lookup that
  // borrows it is done.
  co_return co_await resolve_quic_address(*address);
}

}  // namespace scanner
