/*
 * Keeps a market feed running over QUIC: connect, authenticate on a bidirectional stream, then
 * hand each message from the server's unidirectional streams to a sink. The outer loop repeats
 * attempts with a pause between them, and each attempt runs on a strand of its own. An attempt has
 * no success value; it lasts until something fails and returns the reason as text. A bad message
 * costs only itself, while a failed accept ends the attempt.
 */
#include "transport/quic_feed.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/utf8.hpp"
#include "transport/quic/client.hpp"

namespace scanner {
namespace {

namespace asio = boost::asio;
using quic::StreamDirection;

// Needs at least four bytes. The bytes 00 00 01 02 give 258. The step through unsigned char
// matters where char is signed: 0x80 would otherwise widen to 0xFFFFFF80 and spoil the higher
// bytes.
std::uint32_t big_endian_length(std::string_view bytes) {
  const auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
  };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// One stream, one message. Every failure here concerns this message only.
asio::awaitable<void> receive_feed_message(quic::Connection& connection, quic::StreamId stream,
                                           const FeedSink& sink) {
  // Taken before the first read, so that it covers every early return below.
  const quic::StreamLease lease(connection, stream);
  auto length = co_await connection.read_exact(stream, 4);
  if (!length) {
    co_return;
  }
  const std::uint32_t size = big_endian_length(*length);
  // Checked before the body is read, so a length the peer merely claims cannot make us wait for or
  // hold more than the limit.
  if (size > MAX_FEED_MESSAGE) {
    co_return;
  }
  auto text = co_await connection.read_exact(stream, size);
  if (!text || !is_valid_utf8(*text)) {
    co_return;
  }
  sink.on_message(*text);
}

// The reference parameters must stay valid until the attempt ends; the caller ensures this by
// awaiting it.
asio::awaitable<std::string> attempt_on_strand(const std::string& quic_url,
                                               const std::string& api_key, const FeedSink& sink,
                                               const RootCertificates& roots,
                                               quic::TransportSettings settings) {
  // Where to: resolved anew on every attempt.
  auto target = co_await parse_quic_url(quic_url);
  if (!target) {
    co_return target.error();
  }

  // TLS 1.3 with our ALPN and the given roots; connect and handshake.
  const quic::ClientConfig config{
      .trusted_pem = roots.pem(), .alpn = std::string(SCANNER_ALPN), .settings = settings};
  auto client = co_await quic::Client::connect(target->remote, target->server_name, config);
  if (!client) {
    co_return client.error();
  }
  // Refers into `client`, which therefore has to live in this frame as long as the connection is
  // used.
  quic::Connection& connection = client->connection();

  // The authentication line; the stream stays open in both directions.
  auto auth_stream = co_await connection.open_stream(StreamDirection::Bidirectional);
  if (!auth_stream) {
    co_return auth_stream.error();
  }
  if (auto written = co_await connection.write(*auth_stream, quic_auth_line(api_key)); !written) {
    co_return written.error();
  }

  // The reply: accepted when it holds "ok" in quotes anywhere.
  auto reply = co_await read_line(connection, *auth_stream);
  if (!reply) {
    co_return reply.error();
  }
  if (reply->find("\"ok\"") == std::string::npos) {
    connection.close(0, "auth-failed");
    co_return "QUIC auth failed: " + *reply;
  }

  // Receiving: one message per server stream, strictly in order.
  sink.on_connected(true);
  // Left only when accepting fails. Connected is reported before the loop, so a sink hears it only
  // after authentication has succeeded.
  for (;;) {
    auto stream = co_await connection.accept_stream(StreamDirection::Unidirectional);
    if (!stream) {
      connection.close(0, "done");  // usually the connection is already gone
      co_return "QUIC uni stream error: " + stream.error();
    }
    // Awaited before the next accept, which keeps messages in stream order; the price is that a
    // slow stream holds back those behind it.
    co_await receive_feed_message(connection, *stream, sink);
  }
}

}  // namespace

// The closing newline marks the end of the request, just as read_line() expects one at the end of
// the reply.
std::string quic_auth_line(std::string_view api_key) {
  return R"({"action":"auth","api_key":")" + std::string(api_key) + "\"}\n";
}

asio::awaitable<Expected<std::string, std::string>> read_line(quic::Connection& connection,
                                                              quic::StreamId stream) {
  std::string line;
  for (;;) {
    // Reading single bytes leaves whatever follows the newline unread in the stream.
    auto byte = co_await connection.read_exact(stream, 1);
    if (!byte) {
      co_return Unexpected("read_line failed: " + byte.error());
    }
    if ((*byte)[0] == '\n') {
      break;
    }
    line += *byte;
    // The newline is not counted: a line of exactly MAX_REPLY_LINE bytes passes, and one more byte
    // fails even if the newline would come next.
    if (line.size() > MAX_REPLY_LINE) {
      co_return Unexpected(std::string("Response too large"));
    }
  }
  // Validated as a whole, because a multi-byte character arrives here in several reads.
  if (!is_valid_utf8(line)) {
    co_return Unexpected(std::string("the reply line is not valid UTF-8"));
  }
  co_return line;
}

asio::awaitable<std::string> quic_attempt(const std::string& quic_url, const std::string& api_key,
                                          const FeedSink& sink, const RootCertificates& roots,
                                          quic::TransportSettings settings) {
  // The connection and everything that touches it run on one strand.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  // Awaiting the spawned coroutine keeps this frame, and with it the referenced arguments, alive
  // until the attempt is over.
  co_return co_await asio::co_spawn(
      strand, attempt_on_strand(quic_url, api_key, sink, roots, settings), asio::use_awaitable);
}

asio::awaitable<std::string> quic_attempt(const std::string& quic_url, const std::string& api_key,
                                          const SharedMarketState& state,
                                          const RootCertificates& roots,
                                          quic::TransportSettings settings) {
  // A local sink is enough, since the co_await below holds this frame until the attempt has
  // finished with it.
  const FeedSink sink = market_state_sink(state);
  co_return co_await quic_attempt(quic_url, api_key, sink, roots, settings);
}

// Strings and sink are taken by value because the loop outlives the call that starts it; `roots`
// is a reference and must outlive the loop.
asio::awaitable<void> run_quic_feed(std::string quic_url, std::string api_key, FeedSink sink,
                                    const RootCertificates& roots,
                                    std::chrono::steady_clock::duration reconnect_delay) {
  asio::steady_timer pause(co_await asio::this_coro::executor);
  for (;;) {
    sink.on_connected(false);
    // The error is deliberately dropped, an exception too (a message too
    // large for memory, a failing sink): the status line is the only report.
    try {
      (void)co_await quic_attempt(quic_url, api_key, sink, roots);
    } catch (...) {
    }
    // Reported before the pause, so the status does not stay connected while waiting to retry.
    sink.on_connected(false);
    // The delay counts from the end of an attempt, so a long connection is followed by the same
    // pause as an immediate failure.
    pause.expires_after(reconnect_delay);
    // as_tuple delivers cancellation as an error code instead of an exception, which lets the loop
    // end quietly.
    auto [cancelled] = co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
    if (cancelled) {
      co_return;  // the runtime is shutting down
    }
  }
}

asio::awaitable<void> run_quic_feed(std::string quic_url, std::string api_key,
                                    SharedMarketState state, const RootCertificates& roots,
                                    std::chrono::steady_clock::duration reconnect_delay) {
  // Not a coroutine itself: it moves its arguments into the other overload's frame and returns
  // that awaitable, so nothing refers back to these parameters.
  return run_quic_feed(std::move(quic_url), std::move(api_key), market_state_sink(std::move(state)),
                       roots, reconnect_delay);
}

}  // namespace scanner
