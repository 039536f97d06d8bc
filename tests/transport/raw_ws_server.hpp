#pragma once
// A WebSocket server written by hand on plain sockets, for the tests of a
// client facing a server that misbehaves: a WebSocket library would never
// send what this one is told to, nor hold TCP open after the WebSocket ended.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_ca.hpp"

namespace scanner {

// What the server saw of one connection.
struct RawConnection {
  std::chrono::steady_clock::time_point accepted;
  // The reply and what follows it written.
  std::optional<std::chrono::steady_clock::time_point> answered = {};
  // The client's end of TCP read.
  std::optional<std::chrono::steady_clock::time_point> client_closed = {};
};

// Answers every opening handshake with 101, its own extra header lines and
// then `after_reply` in the same write; reads and drops whatever the client
// sends, and never closes a connection before the client does, nor answers
// its TLS close_notify. With a certificate it speaks TLS.
class RawWsServer {
 public:
  RawWsServer(std::string extra_headers, std::string after_reply,
              const std::optional<TestCertificate>& certificate = std::nullopt);
  ~RawWsServer();

  RawWsServer(const RawWsServer&) = delete;
  RawWsServer& operator=(const RawWsServer&) = delete;

  std::string url() const;
  std::vector<RawConnection> connections() const;

 private:
  boost::asio::awaitable<void> accept_loop();
  boost::asio::awaitable<void> serve(boost::asio::ip::tcp::socket socket, std::size_t index);
  template <class Stream>
  boost::asio::awaitable<void> speak(Stream& stream, std::size_t index);
  void note(std::size_t index,
            std::optional<std::chrono::steady_clock::time_point> RawConnection::*when);

  const std::string extra_headers_;
  const std::string after_reply_;
  std::optional<boost::asio::ssl::context> tls_;  // before the io_context: its sessions use it
  mutable std::mutex mutex_;
  std::vector<RawConnection> connections_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
};

// One unmasked frame as a server sends it: `first` holds FIN, RSV and opcode.
std::string frame(std::uint8_t first, const std::string& payload);

// The header alone of a final text frame announcing `length` payload bytes.
std::string text_header_announcing(std::uint64_t length);

// A final text frame with the mask bit set, which only a client may send.
std::string masked_text(const std::string& payload);

}  // namespace scanner
