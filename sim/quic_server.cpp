/*
 * Serves the feed over QUIC, with its coroutines on one strand. listen() binds the endpoint and
 * spawns the accept loop and the fan-out, which advance once run() drives the io_context. Each
 * accepted connection gets its own serve() coroutine: it reads one authentication line from a
 * bidirectional stream, answers with a status line, then subscribes to the fan-out and sends each
 * message on a new unidirectional stream. The coroutines reach the server through its raw this
 * pointer, so it must outlive their running.
 */
#include "sim/quic_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "sim/simulated_market.hpp"
#include "transport/quic_feed.hpp"

namespace scanner::sim {
namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
// Hands the error code back as a value, so a cancelled timer wait does not throw out of its
// coroutine.
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

constexpr std::string_view AUTH_PREFIX = R"({"action":"auth","api_key":")";
constexpr std::string_view AUTH_SUFFIX = R"("})";
constexpr std::string_view ACCEPTED = "{\"status\":\"ok\"}\n";
constexpr std::string_view REFUSED = "{\"status\":\"error\",\"error\":\"invalid api key\"}\n";
// Long enough for the client to read the refusal and close with its reason.
constexpr auto REFUSAL_GRACE = std::chrono::seconds(2);
// A connection that has not finished its handshake, or not sent its
// authentication line, by then is closed: it would hold a slot for nothing.
constexpr auto HANDSHAKE_TIMEOUT = std::chrono::seconds(5);

// Puts the length before the text as four bytes, high byte first: a text of 300 bytes starts with
// 00 00 01 2C. The length is cut to 32 bits, so a text must stay under 4 GiB.
std::string framed(const std::string& text) {
  const auto size = static_cast<std::uint32_t>(text.size());
  std::string bytes{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                    static_cast<char>(size >> 8), static_cast<char>(size)};
  return bytes + text;
}

}  // namespace

Expected<std::unique_ptr<QuicFeedServer>, std::string> QuicFeedServer::listen(
    QuicServerOptions options, FeedPlan plan, MarkSink on_mark) {
  return listen(std::move(options), simulated_market(plan), std::move(on_mark));
}

Expected<std::unique_ptr<QuicFeedServer>, std::string> QuicFeedServer::listen(
    QuicServerOptions options, std::unique_ptr<FeedSource> source, MarkSink on_mark) {
  auto server = std::make_unique<QuicFeedServer>(Token{}, std::move(options), std::move(source),
                                                 std::move(on_mark));
  auto& self = *server;
  boost::system::error_code error;
  const auto address = asio::ip::make_address(self.options_.listen, error);
  if (error) {
    return Unexpected{"invalid listen address: " + self.options_.listen};
  }
  const quic::ServerConfig config{.certificate_pem = self.options_.tls.certificate_pem,
                                  .private_key_pem = self.options_.tls.private_key_pem,
                                  .alpn = std::string(SCANNER_ALPN),
                                  .settings = {.handshake_timeout = HANDSHAKE_TIMEOUT}};
  auto listener = quic::Server::listen(self.strand_, {address, self.options_.port}, config);
  if (!listener) {
    return Unexpected{"QUIC: " + listener.error()};
  }
  // Set before the accept loop is spawned, because that loop dereferences it. On the error returns
  // above it is still empty, which is why the destructor tests it.
  self.server_ = *listener;
  self.endpoint_ = self.server_->local_endpoint();
  asio::co_spawn(self.strand_, self.accept_loop(), asio::detached);
  asio::co_spawn(self.strand_, self.fanout_.run(), asio::detached);
  return server;
}

QuicFeedServer::QuicFeedServer(Token, QuicServerOptions options, std::unique_ptr<FeedSource> source,
                               MarkSink on_mark)
    : strand_(asio::make_strand(io_)),
      options_(std::move(options)),
      on_mark_(std::move(on_mark)),
      fanout_(std::move(source), options_.queue_limits) {}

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
  // Posted so that the shutdown runs on the strand, in turn with the coroutines, even when another
  // thread calls stop(). The handler captures this, so the server has to live until it has run.
  asio::post(strand_, [this] {
    if (server_) {
      server_->stop();
    }
    io_.stop();
  });
}

asio::awaitable<void> QuicFeedServer::accept_loop() {
  for (;;) {
    auto connection = co_await server_->accept();
    if (!connection) {
      co_return;  // stopped
    }
    // Spawned, not awaited, so a client slow to authenticate does not hold up the next accept.
    asio::co_spawn(strand_, serve(*connection), asio::detached);
  }
}

// The timer is not cancelled when serve() finishes early, so this coroutine shares ownership of
// both the connection and the flag.
asio::awaitable<void> QuicFeedServer::close_unless_authenticated(
    std::shared_ptr<quic::Connection> connection, std::shared_ptr<const bool> authenticated) {
  asio::steady_timer deadline(strand_, HANDSHAKE_TIMEOUT);
  co_await deadline.async_wait(as_result);
  if (!*authenticated) {
    connection->close(0, "no authentication line");
  }
}

bool QuicFeedServer::key_accepted(std::string_view auth_line) const {
  // The line is matched byte for byte, not parsed as JSON, so extra spaces or reordered fields are
  // refused. The length test matters because prefix and suffix can share a quote: a 29-byte line
  // can match both the 28-byte prefix and the 2-byte suffix, and the subtraction below would then
  // wrap around.
  if (!auth_line.starts_with(AUTH_PREFIX) || !auth_line.ends_with(AUTH_SUFFIX) ||
      auth_line.size() < AUTH_PREFIX.size() + AUTH_SUFFIX.size()) {
    return false;
  }
  if (!options_.api_key) {
    return true;
  }
  // These are the raw bytes between the quotes; JSON escapes are not undone before the comparison.
  const auto key = auth_line.substr(AUTH_PREFIX.size(),
                                    auth_line.size() - AUTH_PREFIX.size() - AUTH_SUFFIX.size());
  return key == *options_.api_key;
}

asio::awaitable<void> QuicFeedServer::serve(std::shared_ptr<quic::Connection> connection) {
  // Becomes true once a line has arrived, whatever key it holds. A client with a wrong key is
  // therefore closed by the refusal path below, not by the deadline.
  auto authenticated = std::make_shared<bool>(false);
  asio::co_spawn(strand_, close_unless_authenticated(connection, authenticated), asio::detached);
  auto auth_stream = co_await connection->accept_stream(quic::StreamDirection::Bidirectional);
  if (!auth_stream) {
    co_return;
  }
  auto line = co_await read_line(*connection, *auth_stream);
  *authenticated = line.has_value();
  if (!line) {
    connection->close(0, "bad authentication line");
    co_return;
  }
  // A replayed feed that was down at this moment turns clients away as it did.
  if (!fanout_.open()) {
    connection->close(0, "feed down");
    co_return;
  }
  // Checked after the feed's state, so while the feed is down even a wrong key gets "feed down"
  // and no refusal line.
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

  auto client = fanout_.subscribe(strand_);
  // The client is captured as a plain pointer, since an owning one stored in its own callback
  // would keep it alive.
  client->on_drop([connection, client = client.get()] {
    connection->close(0, *client->drop_reason());  // ends a write the client does not read
  });
  while (connection->is_open()) {
    // Wake on news, and now and then to notice a closed connection.
    auto message = co_await fanout_.next(*client, Clock::now() + std::chrono::seconds(1));
    // No message means either that the second ran out or that the queue was closed. After a mere
    // timeout the loop goes back to test is_open().
    if (!message) {
      if (client->closed()) {
        connection->close(0, "feed down");  // the replayed feed went down
        break;
      }
      continue;
    }
    // With a stream for each message, a lost packet holds up only the messages whose data it
    // carried.
    auto stream = co_await connection->open_stream(quic::StreamDirection::Unidirectional);
    if (!stream) {
      break;
    }
    const quic::StreamLease lease(*connection, *stream);
    // Reported before the write, so a delay measured from this time includes the framing and
    // sending.
    if (message->mark && on_mark_) {
      on_mark_(*message->mark, Clock::now());
    }
    if (auto written = co_await connection->write(*stream, framed(*message->text), true);
        !written) {
      break;
    }
  }
}

}  // namespace scanner::sim
