#pragma once
// A feed server on the QUIC engine's server role, on loopback, on its own
// thread; each accepted connection runs a script the test supplies.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_ca.hpp"
#include "transport/quic/server.hpp"
#include "transport/quic_feed.hpp"

namespace scanner::testing {

using ServerScript = std::function<boost::asio::awaitable<void>(quic::Connection&)>;

struct QuicServerOptions {
  TestCertificate certificate{};
  std::string alpn = std::string(SCANNER_ALPN);
  std::string address = "127.0.0.1";
  quic::TransportSettings settings{};
};

class QuicTestServer {
 public:
  QuicTestServer(QuicServerOptions options, ServerScript script);
  ~QuicTestServer();

  // Empty when the server could not listen.
  std::string url() const;
  // Where the server listens (meaningless when url() is empty).
  quic::Server::Endpoint endpoint() const;
  int connections_accepted() const;
  // The CONNECTION_CLOSE of every connection a client closed, in order.
  std::vector<quic::ConnectionClose> closes_received() const;
  // Closes every live connection with an application close.
  void close_all(std::uint64_t code, std::string reason);

 private:
  boost::asio::awaitable<void> accept_loop();
  boost::asio::awaitable<void> serve(std::shared_ptr<quic::Connection> connection);

  boost::asio::io_context io_;
  boost::asio::strand<boost::asio::io_context::executor_type> strand_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::shared_ptr<quic::Server> server_;
  std::string host_;  // as it appears in a URL
  ServerScript script_;
  mutable std::mutex mutex_;
  int accepted_ = 0;
  std::vector<quic::ConnectionClose> closes_;
  std::vector<std::weak_ptr<quic::Connection>> live_;  // strand only
  std::thread thread_;
};

// The 4-byte big-endian length, then the bytes: one feed stream's content.
std::string framed(std::string_view body);

// Opens a unidirectional stream, writes `content` and ends the stream.
boost::asio::awaitable<void> send_stream(quic::Connection& connection, std::string content);

// Reads the client's authentication line and answers `reply` (sent as is;
// `finish` ends the stream after it).
boost::asio::awaitable<std::string> answer_auth(quic::Connection& connection, std::string reply,
                                                bool finish = false);

// Waits until the connection has ended.
boost::asio::awaitable<void> wait_until_closed(quic::Connection& connection);

}  // namespace scanner::testing
