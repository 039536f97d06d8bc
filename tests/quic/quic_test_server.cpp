/*
 * Runs a QUIC server on its own thread and hands each accepted connection to the test's script.
 * Connection work stays on one strand: accept_loop() spawns a serve() per connection, which runs
 * the script, waits for the end and records the client's close. The test thread reaches in by
 * posting to the strand, or by reading the counters under the mutex. The free functions are the
 * building blocks for scripts.
 */
#include "quic_test_server.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <future>

namespace scanner::testing {
namespace asio = boost::asio;

QuicTestServer::QuicTestServer(QuicServerOptions options, ServerScript script)
    : strand_(asio::make_strand(io_)), work_(io_.get_executor()), script_(std::move(script)) {
  const quic::ServerConfig config{.certificate_pem = options.certificate.certificate_pem,
                                  .private_key_pem = options.certificate.private_key_pem,
                                  .alpn = options.alpn,
                                  .settings = options.settings};
  const auto address = asio::ip::make_address(options.address);
  host_ = address.is_v6() ? "[" + options.address + "]" : options.address;
  // Port 0 lets the system pick a free port, which url() reports. Listening happens before the
  // thread starts, so server_ is settled before any other thread reads it.
  auto server = quic::Server::listen(strand_, {address, 0}, config);
  if (server) {
    server_ = *server;
    asio::co_spawn(strand_, accept_loop(), asio::detached);
  }
  thread_ = std::thread([this] { io_.run(); });
}

QuicTestServer::~QuicTestServer() {
  std::promise<void> stopped;
  // Posted because server_ and live_ are used on the strand. `stopped` is captured by reference,
  // which holds because the thread is joined before this frame ends.
  asio::post(strand_, [&] {
    if (server_) {
      server_->stop();
    }
    for (auto& weak : live_) {
      if (auto connection = weak.lock()) {
        connection->abandon();
      }
    }
    stopped.set_value();
  });
  stopped.get_future().wait_for(std::chrono::seconds(10));
  work_.reset();
  io_.stop();
  thread_.join();
}

std::string QuicTestServer::url() const {
  if (!server_) {
    return {};
  }
  return "quic://" + host_ + ":" + std::to_string(server_->local_endpoint().port());
}

quic::Server::Endpoint QuicTestServer::endpoint() const {
  return server_ ? server_->local_endpoint() : quic::Server::Endpoint();
}

int QuicTestServer::connections_accepted() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

std::vector<quic::ConnectionClose> QuicTestServer::closes_received() const {
  std::lock_guard lock(mutex_);
  return closes_;
}

// Returns before anything is closed, so callers wait for the effect on the client side.
void QuicTestServer::close_all(std::uint64_t code, std::string reason) {
  asio::post(strand_, [this, code, reason = std::move(reason)] {
    for (auto& weak : live_) {
      if (auto connection = weak.lock()) {
        connection->close(code, reason);
      }
    }
  });
}

asio::awaitable<void> QuicTestServer::accept_loop() {
  for (;;) {
    auto connection = co_await server_->accept();
    if (!connection) {
      co_return;
    }
    {
      std::lock_guard lock(mutex_);
      ++accepted_;
    }
    // Weak, so the list keeps no connection alive; the shared pointer held by serve() does that
    // while the script uses its reference.
    live_.push_back(*connection);
    asio::co_spawn(strand_, serve(*connection), asio::detached);
  }
}

asio::awaitable<void> QuicTestServer::serve(std::shared_ptr<quic::Connection> connection) {
  co_await script_(*connection);
  co_await wait_until_closed(*connection);
  if (connection->peer_close()) {
    std::lock_guard lock(mutex_);
    closes_.push_back(*connection->peer_close());
  }
}

// A body of 300 bytes gets the prefix 0, 0, 1, 44, since 300 is 1 * 256 + 44. An empty body gives
// four zero bytes.
std::string framed(std::string_view body) {
  const auto size = static_cast<std::uint32_t>(body.size());
  std::string bytes{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                    static_cast<char>(size >> 8), static_cast<char>(size)};
  bytes += body;
  return bytes;
}

asio::awaitable<void> send_stream(quic::Connection& connection, std::string content) {
  auto stream = co_await connection.open_stream(quic::StreamDirection::Unidirectional);
  if (!stream) {
    co_return;
  }
  const quic::StreamLease lease(connection, *stream);
  (void)co_await connection.write(*stream, std::move(content), true);
}

asio::awaitable<std::string> answer_auth(quic::Connection& connection, std::string reply,
                                         bool finish) {
  auto stream = co_await connection.accept_stream(quic::StreamDirection::Bidirectional);
  if (!stream) {
    co_return std::string();
  }
  // The reply goes out even if no line could be read; the caller then gets an empty string, as it
  // does when no stream came.
  auto line = co_await read_line(connection, *stream);
  (void)co_await connection.write(*stream, std::move(reply), finish);
  co_return line ? *line : std::string();
}

asio::awaitable<void> wait_until_closed(quic::Connection& connection) {
  // The client opens no second bidirectional stream, so this waits for the end.
  for (;;) {
    auto stream = co_await connection.accept_stream(quic::StreamDirection::Bidirectional);
    if (!stream) {
      co_return;
    }
  }
}

}  // namespace scanner::testing
