#pragma once
// The simulator's QUIC feed endpoint: the client authenticates with one line
// on a bidirectional stream; every feed message then goes out on its own
// unidirectional stream behind its 4-byte big-endian length. The market and
// its cadence are those of the WebSocket endpoint.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "common/expected.hpp"
#include "sim/feed_fanout.hpp"
#include "sim/market_feed.hpp"
#include "sim/ws_server.hpp"
#include "transport/quic/server.hpp"

namespace scanner::sim {

struct QuicServerOptions {
  std::string listen = "127.0.0.1";
  unsigned short port = 0;             // 0: any free port
  std::optional<std::string> api_key;  // when set, the authentication line must carry it
  ServerTls tls;
  // What a client may have waiting before it misses updates or is dropped.
  QueueLimits queue_limits = {};
};

class QuicFeedServer {
 public:
  // Binds at once, so that the port is known before `run`.
  static Expected<std::unique_ptr<QuicFeedServer>, std::string> listen(QuicServerOptions options,
                                                                       FeedPlan plan,
                                                                       MarkSink on_mark = {});
  // Serves the market of `source` (a recording, say) instead of a simulated one.
  static Expected<std::unique_ptr<QuicFeedServer>, std::string> listen(
      QuicServerOptions options, std::unique_ptr<FeedSource> source, MarkSink on_mark = {});
  ~QuicFeedServer();

  QuicFeedServer(const QuicFeedServer&) = delete;
  QuicFeedServer& operator=(const QuicFeedServer&) = delete;

  boost::asio::ip::udp::endpoint local_endpoint() const { return endpoint_; }

  // Serves on the calling thread until `stop`.
  void run();
  void stop();  // from any thread

 private:
  struct Token {
    explicit Token() = default;
  };

 public:
  QuicFeedServer(Token, QuicServerOptions options, std::unique_ptr<FeedSource> source,
                 MarkSink on_mark);

 private:
  boost::asio::awaitable<void> accept_loop();
  boost::asio::awaitable<void> serve(std::shared_ptr<quic::Connection> connection);
  boost::asio::awaitable<void> close_unless_authenticated(
      std::shared_ptr<quic::Connection> connection, std::shared_ptr<const bool> authenticated);
  bool key_accepted(std::string_view auth_line) const;

  boost::asio::io_context io_{1};
  boost::asio::strand<boost::asio::io_context::executor_type> strand_;
  QuicServerOptions options_;
  MarkSink on_mark_;
  std::shared_ptr<quic::Server> server_;
  boost::asio::ip::udp::endpoint endpoint_;
  FeedFanout fanout_;
};

}  // namespace scanner::sim
