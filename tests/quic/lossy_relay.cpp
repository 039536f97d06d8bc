/*
 * Two coroutines each carry one direction: receive on one socket, draw for loss, send from the
 * other. Both run on the single thread that runs io_, so they share client_ and the random
 * generator without a lock; only the counters, read from other threads, are atomic. The client's
 * first datagram must arrive before anything can flow back.
 */
#include "lossy_relay.hpp"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace scanner::testing {
namespace asio = boost::asio;
using asio::ip::udp;

namespace {

// Larger than any datagram a QUIC endpoint sends.
constexpr std::size_t MAX_DATAGRAM = 65'536;

udp::socket bound_on_loopback(asio::io_context& io) {
  return udp::socket(io, udp::endpoint(asio::ip::address_v4::loopback(), 0));
}

}  // namespace

LossyRelay::LossyRelay(Endpoint server, double drop_rate, std::uint32_t seed)
    : client_side_(bound_on_loopback(io_)),
      server_side_(bound_on_loopback(io_)),
      endpoint_(client_side_.local_endpoint()),
      server_(server),
      drop_(drop_rate),
      random_(seed) {
  // Both loops are spawned before the thread starts, since run() returns at once when it has no
  // work.
  asio::co_spawn(io_, client_to_server(), asio::detached);
  asio::co_spawn(io_, server_to_client(), asio::detached);
  thread_ = std::thread([this] { io_.run(); });
}

LossyRelay::~LossyRelay() {
  // Closing the sockets ends both loops, and with them the thread's work.
  asio::post(io_, [this] {
    boost::system::error_code ignored;
    client_side_.close(ignored);
    server_side_.close(ignored);
  });
  // The loops use the sockets and buffers, so the thread must end before the members are
  // destroyed.
  thread_.join();
}

// Both directions draw from one sequence, so which datagram is lost depends on their arrival
// order.
bool LossyRelay::lose() {
  if (drop_(random_)) {
    ++dropped_;
    return true;
  }
  return false;
}

asio::awaitable<void> LossyRelay::client_to_server() {
  std::array<std::uint8_t, MAX_DATAGRAM> buffer;
  Endpoint sender;
  for (;;) {
    auto [ec, size] = co_await client_side_.async_receive_from(asio::buffer(buffer), sender,
                                                               asio::as_tuple(asio::use_awaitable));
    // The is_open() check catches a receive that completed just before the close.
    if (ec == asio::error::operation_aborted || !client_side_.is_open()) {
      co_return;
    }
    if (ec) {
      continue;
    }
    if (client_ == Endpoint()) {
      client_ = sender;
    }
    if (sender != client_) {
      continue;  // one client per relay
    }
    ++from_client_;
    if (!lose()) {
      // A failed send loses the datagram without counting it in dropped_.
      boost::system::error_code ignored;
      server_side_.send_to(asio::buffer(buffer.data(), size), server_, 0, ignored);
    }
  }
}

asio::awaitable<void> LossyRelay::server_to_client() {
  std::array<std::uint8_t, MAX_DATAGRAM> buffer;
  Endpoint sender;
  for (;;) {
    auto [ec, size] = co_await server_side_.async_receive_from(asio::buffer(buffer), sender,
                                                               asio::as_tuple(asio::use_awaitable));
    if (ec == asio::error::operation_aborted || !server_side_.is_open()) {
      co_return;
    }
    // Until a client is known there is no address to forward to.
    if (ec || sender != server_ || client_ == Endpoint()) {
      continue;
    }
    if (!lose()) {
      boost::system::error_code ignored;
      client_side_.send_to(asio::buffer(buffer.data(), size), client_, 0, ignored);
    }
  }
}

}  // namespace scanner::testing
