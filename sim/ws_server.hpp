#pragma once
// The simulator's WebSocket feed endpoint: every client gets a snapshot and
// the after-hours list on connect, then the shared market's updates, the
// after-hours list now and then, and keep-alive pings.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/expected.hpp"
#include "sim/feed_fanout.hpp"
#include "sim/market_feed.hpp"

namespace scanner::sim {

inline constexpr const char* FEED_PATH = "/api/ws/scanner";

struct ServerTls {
  std::string certificate_pem;  // the chain, leaf first
  std::string private_key_pem;
};

struct WsServerOptions {
  std::string listen = "127.0.0.1";
  unsigned short port = 0;                  // 0: any free port
  std::optional<std::string> api_key = {};  // when set, the handshake must carry it
  std::optional<ServerTls> tls = {};        // wss instead of ws
  // What a client may have waiting before it misses updates or is dropped.
  QueueLimits queue_limits = {};
};

// Told when a marked update is handed to a client's connection.
using MarkSink = std::function<void(std::uint64_t sequence, std::chrono::steady_clock::time_point)>;

class WsFeedServer {
 public:
  // Binds at once, so that the port is known before `run`.
  static Expected<std::unique_ptr<WsFeedServer>, std::string> listen(WsServerOptions options,
                                                                     FeedPlan plan,
                                                                     MarkSink on_mark = {});
  // Serves the market of `source` (a recording, say) instead of a simulated one.
  static Expected<std::unique_ptr<WsFeedServer>, std::string> listen(
      WsServerOptions options, std::unique_ptr<FeedSource> source, MarkSink on_mark = {});
  ~WsFeedServer();

  WsFeedServer(const WsFeedServer&) = delete;
  WsFeedServer& operator=(const WsFeedServer&) = delete;

  boost::asio::ip::tcp::endpoint local_endpoint() const { return endpoint_; }

  // Serves on the calling thread until `stop` (or, after `stop_on_signals`,
  // SIGINT or SIGTERM).
  void run();
  void stop();  // from any thread
  void stop_on_signals();

 private:
  WsFeedServer(WsServerOptions options, std::unique_ptr<FeedSource> source, MarkSink on_mark);

  boost::asio::awaitable<void> accept_loop();
  boost::asio::awaitable<void> serve_tls(boost::beast::tcp_stream stream);
  template <class Stream>
  boost::asio::awaitable<void> serve(Stream stream);
  template <class Request>
  std::optional<unsigned> refusal(const Request& request) const;

  // The TLS context comes first and so goes last: the sessions that the
  // io_context still holds when it is destroyed refer to it.
  std::optional<boost::asio::ssl::context> tls_;
  boost::asio::io_context io_{1};
  WsServerOptions options_;
  MarkSink on_mark_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::ip::tcp::endpoint endpoint_;
  FeedFanout fanout_;
};

}  // namespace scanner::sim
