#pragma once
// A UDP relay on loopback between one client and one server that loses a
// share of the datagrams in both directions, on its own thread. The losses
// come from a seeded generator, so a failing run can be told apart from luck.

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <cstdint>
#include <random>
#include <thread>

namespace scanner::testing {

class LossyRelay {
 public:
  using Endpoint = boost::asio::ip::udp::endpoint;

  // Forwards to `server`; drops each datagram with probability `drop_rate`.
  LossyRelay(Endpoint server, double drop_rate, std::uint32_t seed);
  ~LossyRelay();
  LossyRelay(const LossyRelay&) = delete;
  LossyRelay& operator=(const LossyRelay&) = delete;

  // Where the client sends: the relay stands in for the server.
  Endpoint endpoint() const noexcept { return endpoint_; }

  // Every datagram the client sent, lost or not.
  std::uint64_t received_from_client() const noexcept { return from_client_.load(); }
  std::uint64_t dropped() const noexcept { return dropped_.load(); }

 private:
  boost::asio::awaitable<void> client_to_server();
  boost::asio::awaitable<void> server_to_client();
  bool lose();

  boost::asio::io_context io_;
  boost::asio::ip::udp::socket client_side_;  // faces the client
  boost::asio::ip::udp::socket server_side_;  // the server sees this as the client
  Endpoint endpoint_;
  Endpoint server_;
  Endpoint client_;  // the first sender on the client side; relay thread only
  std::bernoulli_distribution drop_;
  std::mt19937 random_;
  std::atomic<std::uint64_t> from_client_ = 0;
  std::atomic<std::uint64_t> dropped_ = 0;
  std::thread thread_;
};

}  // namespace scanner::testing
