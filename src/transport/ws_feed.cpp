#include "transport/ws_feed.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cstddef>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "common/utf8.hpp"
#include "transport/tcp_keepalive.hpp"
#include "transport/tls_summary.hpp"
#include "transport/ws_closing.hpp"
#include "transport/ws_executor.hpp"
#include "transport/ws_handshake_reply.hpp"
#include "transport/ws_read_buffer.hpp"
#include "transport/ws_step_reports.hpp"
#include "transport/ws_stream.hpp"
#include "transport/ws_tls.hpp"

namespace scanner {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::ip::tcp;

namespace {

constexpr auto as_result = asio::as_tuple(asio::use_awaitable);
constexpr auto ws_result = asio::as_tuple(ws_awaitable);

// The read buffer keeps its capacity between messages so that the steady
// updates (about 110 kB) reuse it; past this bound it is given back once its
// message is delivered, or a whole-market snapshot's tens of megabytes would
// stay resident for the rest of the connection.
constexpr std::size_t KEPT_READ_CAPACITY = std::size_t{1} << 20;

// Binary, ping, pong and close payloads count as feed text only when they
// are UTF-8; anything else is skipped without touching the connection.
void deliver_if_utf8(const FeedSink& sink, std::string_view payload) {
  if (is_valid_utf8(payload)) {
    sink.on_message(payload);
  } else {
    report_step(sink, {.step = AttemptStep::Message,
                       .ok = false,
                       .text = "skipped " + std::to_string(payload.size()) +
                               " bytes of a frame that are not UTF-8"});
  }
}

// An attempt's one report of its end: made where reading ends, before the
// closing handshake's wait, or, for an attempt that fails before that or
// throws, once it has unwound.
class AttemptEnd {
 public:
  explicit AttemptEnd(const FeedSink& sink) : sink_(sink) {}
  void report() {
    if (!std::exchange(reported_, true))
      sink_.on_connected(false);
  }

 private:
  const FeedSink& sink_;
  bool reported_ = false;
};

// Resolves the host and connects to its addresses in the resolver's order.
WsTask<std::optional<WsTcpStream>> connect_tcp(const WsUrl& url, const FeedSink& sink) {
  auto executor = co_await asio::this_coro::executor;
  asio::ip::basic_resolver<tcp, WsExecutor> resolver(executor);
  auto [resolve_error, addresses] = co_await resolver.async_resolve(url.host, url.port, ws_result);
  report_step(sink, ws_lookup_report(resolve_error, addresses));
  if (resolve_error || addresses.empty())
    co_return std::nullopt;

  WsTcpStream stream(executor);
  // Asio tells each address's outcome as it moves on to the next one.
  std::optional<tcp::endpoint> tried;
  const auto report_tried = [&](const beast::error_code& error, const tcp::endpoint& next) {
    if (tried)
      report_step(sink, ws_connect_report(*tried, error));
    tried = next;
    return true;
  };
  auto [connect_error, endpoint] =
      co_await stream.async_connect(addresses, report_tried, ws_result);
  if (tried)
    report_step(sink, ws_connect_report(*tried, connect_error));
  if (connect_error)
    co_return std::nullopt;
  // Without this a path that dies silently leaves the read waiting for ever.
  if (enable_dead_link_detection(stream.socket()))
    co_return std::nullopt;
  co_return stream;
}

// The rest of an attempt once connected, the same over TCP and TLS: the
// opening handshake, reading until the stream ends or fails, and closing.
template <class Layer>
WsTask<> receive_feed(WebSocket<Layer>& ws, const WsUrl& url, const FeedSink& sink,
                      AttemptEnd& end) {
  ws.read_message_max(MAX_WS_MESSAGE);
  report_step(sink, {.step = AttemptStep::Request, .text = "GET " + url.target});
  websocket::response_type reply;
  auto [handshake_error] = co_await ws.async_handshake(reply, url.authority, url.target, ws_result);
  auto reply_report = ws_reply_report(reply, handshake_error);
  const auto unoffered = handshake_error ? std::nullopt : unoffered_in_reply(reply);
  if (unoffered) {
    reply_report.ok = false;
    reply_report.text += "; " + *unoffered;
  }
  report_step(sink, std::move(reply_report));
  if (handshake_error || unoffered)
    co_return;  // includes any reply other than 101

  sink.on_connected(true);
  // Beast answers pings and closes on its own while reading; the program never
  // writes anything else, so the sending side stays unused from here on.
  // The callback runs inside Beast's read, outside this coroutine: whatever
  // it throws is kept, the connection closed so that the read ends, and the
  // failure thrown here, where it ends the attempt.
  std::exception_ptr control_failure;
  ws.control_callback(
      [&ws, &sink, &control_failure](websocket::frame_type, std::string_view payload) {
        try {
          deliver_if_utf8(sink, payload);  // a ping, a pong, or a close frame's reason
        } catch (...) {
          control_failure = std::current_exception();
          beast::get_lowest_layer(ws).close();
        }
      });

  auto executor = co_await asio::this_coro::executor;
  beast::flat_buffer buffer;
  while (true) {
    auto [read_error, size] = co_await ws.async_read(buffer, ws_result);
    if (control_failure)
      std::rethrow_exception(control_failure);
    if (read_error) {
      report_step(sink, ws_end_report(ws.reason(), read_error));
      break;  // `closed` once the close frames are exchanged, or any failure
    }
    const std::string_view text(static_cast<const char*>(buffer.data().data()), size);
    if (ws.got_text()) {
      sink.on_message(text);  // Beast has checked its UTF-8
    } else {
      deliver_if_utf8(sink, text);
    }
    buffer.consume(size);
    if (buffer.capacity() > KEPT_READ_CAPACITY)
      buffer.shrink_to_fit();  // empty now, so this frees it
    // The read may have completed inside the buffered layer's completion of
    // an earlier read; the next one starts from a fresh turn of the event
    // loop, so that it can never complete inside its own start.
    co_await asio::post(executor, ws_awaitable);
  }
  // Reading has ended: the screen says so at once, however long the server
  // then takes to close.
  end.report();
  co_await finish_closing(ws.next_layer().next_layer(), CLOSING_HANDSHAKE_LIMIT);
}

// The attempt's steps, from parsing the URL to the connection's close.
WsTask<> connect_and_receive(const std::string& connect_url, const FeedSink& sink,
                             const RootCertificates& roots, AttemptEnd& end) {
  const auto url = parse_ws_url(connect_url);
  if (!url) {
    report_step(sink, {.step = AttemptStep::Url, .ok = false, .text = url.error()});
    co_return;
  }
  report_step(sink, ws_url_report(*url));

  auto tcp_stream = co_await connect_tcp(*url, sink);
  if (!tcp_stream)
    co_return;

  if (!url->secure) {
    WebSocket<ReadBufferedStream<WsTcpStream>> ws(std::move(*tcp_stream));
    co_await receive_feed(ws, *url, sink, end);
    co_return;
  }

  auto tls = make_ws_tls_context(roots);
  if (!tls) {
    report_step(sink, {.step = AttemptStep::Tls, .ok = false, .text = tls.error()});
    co_return;
  }
  // Buffered above TLS: a small read of the TLS stream is a pass through the
  // TLS engine even when the record is already decrypted.
  WebSocket<ReadBufferedStream<WsTlsStream>> ws(std::move(*tcp_stream), *tls);
  auto& tls_stream = ws.next_layer().next_layer();
  if (auto named = expect_server_identity(tls_stream.native_handle(), *url); !named) {
    report_step(sink, {.step = AttemptStep::Tls, .ok = false, .text = named.error()});
    co_return;
  }
  auto [tls_error] = co_await tls_stream.async_handshake(asio::ssl::stream_base::client, ws_result);
  if (sink.on_step) {
    sink.on_step({.step = AttemptStep::Tls,
                  .ok = !tls_error,
                  .text = tls_error ? tls_error.message() : "handshake done",
                  .tls = summarize_tls_session(tls_stream.native_handle())});
  }
  if (tls_error)
    co_return;  // chain or name refused, version mismatch, reset
  co_await receive_feed(ws, *url, sink, end);
}

}  // namespace

asio::awaitable<void> run_ws_attempt(const std::string& connect_url, const FeedSink& sink,
                                     const RootCertificates& roots) {
  // The connection's operations take the io_context's executor by its own
  // type, which the task's type-erased one holds.
  const auto executor = co_await asio::this_coro::executor;
  const auto* on_context = executor.target<WsExecutor>();
  if (on_context == nullptr)
    throw std::invalid_argument("a WebSocket feed runs on an io_context's own executor");
  AttemptEnd end(sink);
  try {
    co_await asio::co_spawn(*on_context, connect_and_receive(connect_url, sink, roots, end),
                            asio::use_awaitable);
  } catch (...) {
    end.report();
    throw;
  }
  end.report();
}

asio::awaitable<void> run_ws_feed(std::string connect_url, FeedSink sink,
                                  const RootCertificates& roots,
                                  std::chrono::steady_clock::duration reconnect_delay) {
  asio::steady_timer pause(co_await asio::this_coro::executor);
  sink.on_connected(false);
  while (true) {
    // Whatever ended the attempt is discarded, an exception too (a message
    // too large for memory, a failing sink): the only trace is `connected`.
    try {
      co_await run_ws_attempt(connect_url, sink, roots);
    } catch (...) {
    }
    pause.expires_after(reconnect_delay);
    auto [cancelled] = co_await pause.async_wait(as_result);
    if (cancelled)
      co_return;  // the runtime is shutting down
  }
}

}  // namespace scanner
