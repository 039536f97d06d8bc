#include "sim/quic_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <deque>

#include "transport/quic_feed.hpp"

namespace scanner::sim {
namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

constexpr std::string_view AUTH_PREFIX = R"({"action":"auth","api_key":")";
constexpr std::string_view AUTH_SUFFIX = R"("})";
constexpr std::string_view ACCEPTED = "{\"status\":\"ok\"}\n";
constexpr std::string_view REFUSED = "{\"status\":\"error\",\"error\":\"invalid api key\"}\n";
// Long enough for the client to read the refusal and close with its reason.
constexpr auto REFUSAL_GRACE = std::chrono::seconds(2);

std::string framed(const std::string& text) {
  const auto size = static_cast<std::uint32_t>(text.size());
  std::string bytes{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                    static_cast<char>(size >> 8), static_cast<char>(size)};
  return bytes + text;
}

}  // namespace

struct QuicFeedServer::Session {
  explicit Session(const asio::any_io_executor& executor)
      : wake(executor, Clock::time_point::max()) {}

  void push(Outgoing message) {
    queue.push_back(std::move(message));
    wake.cancel();
  }

  std::deque<Outgoing> queue;
  std::size_t queued_updates = 0;
  bool needs_snapshot = false;
  asio::steady_timer wake;
};

Expected<std::unique_ptr<QuicFeedServer>, std::string> QuicFeedServer::listen(
    QuicServerOptions options, FeedPlan plan, MarkSink on_mark) {
  auto server =
      std::make_unique<QuicFeedServer>(Token{}, std::move(options), plan, std::move(on_mark));
  auto& self = *server;
  boost::system::error_code error;
  const auto address = asio::ip::make_address(self.options_.listen, error);
  if (error) {
    return Unexpected{"invalid listen address: " + self.options_.listen};
  }
  const quic::ServerConfig config{.certificate_pem = self.options_.tls.certificate_pem,
                                  .private_key_pem = self.options_.tls.private_key_pem,
                                  .alpn = std::string(SCANNER_ALPN),
                                  .settings = {}};
  auto listener = quic::Server::listen(self.strand_, {address, self.options_.port}, config);
  if (!listener) {
    return Unexpected{"QUIC: " + listener.error()};
  }
  self.server_ = *listener;
  self.endpoint_ = self.server_->local_endpoint();
  asio::co_spawn(self.strand_, self.accept_loop(), asio::detached);
  asio::co_spawn(self.strand_, self.run_market(), asio::detached);
  return server;
}

QuicFeedServer::QuicFeedServer(Token, QuicServerOptions options, FeedPlan plan, MarkSink on_mark)
    : strand_(asio::make_strand(io_)),
      options_(std::move(options)),
      plan_(plan),
      on_mark_(std::move(on_mark)),
      market_(plan) {}

QuicFeedServer::~QuicFeedServer() {
  if (server_) {
    server_->stop();  // ends the receive loop, which holds the server
  }
  io_.stop();
}

void QuicFeedServer::run() {
  io_.run();
}

void QuicFeedServer::stop() {
  asio::post(strand_, [this] {
    if (server_) {
      server_->stop();
    }
    io_.stop();
  });
}

void QuicFeedServer::broadcast(const Outgoing& message) {
  std::erase_if(sessions_, [](const auto& session) { return session.expired(); });
  for (const auto& weak : sessions_) {
    const auto session = weak.lock();
    if (message.is_update && session->queued_updates >= options_.max_queued_updates) {
      session->needs_snapshot = true;  // behind: skip this one, catch up later
      continue;
    }
    session->queued_updates += message.is_update ? 1 : 0;
    session->push(message);
  }
}

asio::awaitable<void> QuicFeedServer::run_market() {
  const bool moving = plan_.updates_per_second > 0;
  const auto tick = moving ? std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(1.0 / plan_.updates_per_second))
                           : Clock::duration(std::chrono::seconds(1));
  asio::steady_timer timer(strand_);
  auto next_tick = Clock::now();
  auto next_after_hours = next_tick + plan_.after_hours_interval;
  auto next_ping = next_tick + plan_.ping_interval;
  for (;;) {
    // Keep the cadence without drift, but do not burst to make up for a stall.
    next_tick = std::max(next_tick + tick, Clock::now() - tick);
    timer.expires_at(next_tick);
    auto [cancelled] = co_await timer.async_wait(as_result);
    if (cancelled) {
      co_return;
    }
    const auto now = Clock::now();
    if (moving) {
      auto update = market_.next_update();
      broadcast({std::move(update.text), true, update.mark});
    }
    if (now >= next_after_hours) {
      next_after_hours = now + plan_.after_hours_interval;
      market_.refresh_after_hours();
      broadcast({market_.after_hours()});
    }
    if (now >= next_ping) {
      next_ping = now + plan_.ping_interval;
      broadcast({MarketFeed::ping()});
    }
  }
}

asio::awaitable<void> QuicFeedServer::accept_loop() {
  for (;;) {
    auto connection = co_await server_->accept();
    if (!connection) {
      co_return;  // stopped
    }
    asio::co_spawn(strand_, serve(*connection), asio::detached);
  }
}

bool QuicFeedServer::key_accepted(std::string_view auth_line) const {
  if (!auth_line.starts_with(AUTH_PREFIX) || !auth_line.ends_with(AUTH_SUFFIX) ||
      auth_line.size() < AUTH_PREFIX.size() + AUTH_SUFFIX.size()) {
    return false;
  }
  if (!options_.api_key) {
    return true;
  }
  const auto key = auth_line.substr(AUTH_PREFIX.size(),
                                    auth_line.size() - AUTH_PREFIX.size() - AUTH_SUFFIX.size());
  return key == *options_.api_key;
}

asio::awaitable<void> QuicFeedServer::serve(std::shared_ptr<quic::Connection> connection) {
  auto auth_stream = co_await connection->accept_stream(quic::StreamDirection::Bidirectional);
  if (!auth_stream) {
    co_return;
  }
  auto line = co_await read_line(*connection, *auth_stream);
  if (!line) {
    connection->close(0, "bad authentication line");
    co_return;
  }
  if (!key_accepted(*line)) {
    (void)co_await connection->write(*auth_stream, std::string(REFUSED));
    asio::steady_timer grace(strand_, REFUSAL_GRACE);
    co_await grace.async_wait(as_result);
    connection->close(0, "invalid api key");  // nothing if the client closed first
    co_return;
  }
  if (auto written = co_await connection->write(*auth_stream, std::string(ACCEPTED)); !written) {
    co_return;
  }

  auto session = std::make_shared<Session>(strand_);
  session->push({market_.snapshot()});
  session->push({market_.after_hours()});
  sessions_.push_back(session);
  while (connection->is_open()) {
    if (session->queue.empty()) {
      if (session->needs_snapshot) {
        session->needs_snapshot = false;
        session->push({market_.snapshot()});
        continue;
      }
      // Wake on news, and now and then to notice a closed connection.
      session->wake.expires_after(std::chrono::seconds(1));
      co_await session->wake.async_wait(as_result);
      continue;
    }
    auto message = std::move(session->queue.front());
    session->queue.pop_front();
    session->queued_updates -= message.is_update ? 1 : 0;
    auto stream = co_await connection->open_stream(quic::StreamDirection::Unidirectional);
    if (!stream) {
      break;
    }
    const quic::StreamLease lease(*connection, *stream);
    if (message.mark && on_mark_) {
      on_mark_(*message.mark, Clock::now());
    }
    if (auto written = co_await connection->write(*stream, framed(*message.text), true); !written) {
      break;
    }
  }
}

}  // namespace scanner::sim
