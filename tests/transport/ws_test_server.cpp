/*
 * Runs all network work on one background thread: an accept loop starts a coroutine for each
 * connection, which does the TLS handshake if there is a certificate, reads the upgrade request
 * and plays the script picked by connection index. A second coroutine reads from the same
 * WebSocket meanwhile, so that pongs and close replies are processed. Both report through note(),
 * and record() hands the test thread a copy under the same mutex.
 */
#include "ws_test_server.hpp"

#include <openssl/ssl.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <memory>

#include "transport/ws_stream.hpp"

namespace scanner {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;

namespace {

// Makes each awaited operation return its error code in a tuple instead of throwing, so a lost
// connection simply ends the coroutine.
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

auto now() {
  return std::chrono::steady_clock::now();
}

// Beast handles control frames only inside a read, so without this loop the pong callback would
// not fire. The shared pointer keeps the stream alive after the script has been played, which
// leaves the connection open until the client goes.
template <class Stream>
asio::awaitable<void> read_until_gone(std::shared_ptr<WebSocket<Stream>> ws) {
  beast::flat_buffer buffer;
  while (true) {
    auto [error, size] = co_await ws->async_read(buffer, as_result);
    if (error)
      co_return;
    buffer.consume(size);
  }
}

template <class Stream>
asio::awaitable<beast::error_code> play(WebSocket<Stream>& ws, const ServerStep& step) {
  using Kind = ServerStep::Kind;
  switch (step.kind) {
    case Kind::Text:
    case Kind::Binary: {
      // The text or binary mode stays set on the stream, so it is chosen anew for each message.
      ws.binary(step.kind == Kind::Binary);
      auto [error, size] = co_await ws.async_write(asio::buffer(step.payload), as_result);
      co_return error;
    }
    case Kind::Ping: {
      auto [error] = co_await ws.async_ping(websocket::ping_data(step.payload), as_result);
      co_return error;
    }
    case Kind::Close: {
      // Completes only after the client's close frame has arrived and the layer below is shut
      // down, so success means a full closing handshake.
      auto [error] = co_await ws.async_close(
          websocket::close_reason(websocket::close_code::normal, step.payload), as_result);
      co_return error;
    }
  }
  co_return beast::error_code();
}

}  // namespace

ScriptedWsServer::ScriptedWsServer(std::vector<ConnectionScript> scripts,
                                   std::optional<TestCertificate> tls, const std::string& address)
    : scripts_(std::move(scripts)), acceptor_(io_) {
  if (tls) {
    tls_.emplace(asio::ssl::context::tls_server);
    tls_->use_certificate_chain(asio::buffer(tls->certificate_pem));
    tls_->use_private_key(asio::buffer(tls->private_key_pem), asio::ssl::context::pem);
  }
  // Port 0 lets the system pick a free port; the real one is read back once the socket is bound.
  const tcp::endpoint endpoint(asio::ip::make_address(address), 0);
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(tcp::acceptor::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen();
  port_ = acceptor_.local_endpoint().port();
  // Queued before the thread starts, because run() returns at once when the context has no work.
  asio::co_spawn(io_, accept_loop(), asio::detached);
  thread_ = std::thread([this] { io_.run(); });
}

ScriptedWsServer::~ScriptedWsServer() {
  // Stopping abandons suspended sessions instead of finishing them; their coroutines are destroyed
  // later, with io_. The join comes first so that nothing still runs by then.
  io_.stop();
  thread_.join();
}

ServerRecord ScriptedWsServer::record() const {
  std::lock_guard lock(mutex_);
  return record_;
}

asio::awaitable<void> ScriptedWsServer::accept_loop() {
  // The index counts TCP connections, so one that fails its TLS handshake still uses up a script.
  for (std::size_t index = 0;; ++index) {
    auto [error, socket] = co_await acceptor_.async_accept(as_result);
    if (error)
      co_return;
    note([](ServerRecord& record) {
      ++record.accepted;
      record.accept_times.push_back(now());
    });
    if (tls_) {
      asio::co_spawn(io_, serve_tls(std::move(socket), index), asio::detached);
    } else {
      asio::co_spawn(io_, serve(beast::tcp_stream(std::move(socket)), index), asio::detached);
    }
  }
}

asio::awaitable<void> ScriptedWsServer::serve_tls(tcp::socket socket, std::size_t index) {
  beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), *tls_);
  auto [error] = co_await stream.async_handshake(asio::ssl::stream_base::server, as_result);
  if (error) {
    note([](ServerRecord& record) { ++record.tls_failures; });
    co_return;
  }
  // The name belongs to the TLS session, so it is copied into the record before the stream is
  // moved on.
  const char* server_name = SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name);
  note([&](ServerRecord& record) {
    record.server_names.emplace_back(server_name ? server_name : "");
  });
  co_await serve(std::move(stream), index);
}

template <class Stream>
asio::awaitable<void> ScriptedWsServer::serve(Stream stream, std::size_t index) {
  auto ws = std::make_shared<WebSocket<Stream>>(std::move(stream));
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  // The request is read by hand, not by async_accept, so that its target is recorded and a
  // rejection can be sent before any upgrade.
  auto [read_error, size] = co_await http::async_read(ws->next_layer(), buffer, request, as_result);
  if (read_error)
    co_return;
  note([&](ServerRecord& record) { record.targets.emplace_back(request.target()); });

  // With three scripts, connection index 5 gives min(5, 2) = 2, the last one. The list must not be
  // empty, or size() - 1 would wrap around.
  const auto& script = scripts_[std::min(index, scripts_.size() - 1)];
  if (script.reject) {
    http::response<http::string_body> response(http::status::unauthorized, request.version());
    response.body() = "invalid api key";
    response.prepare_payload();
    co_await http::async_write(ws->next_layer(), response, as_result);
    co_return;
  }

  auto [accept_error] = co_await ws->async_accept(request, as_result);
  if (accept_error)
    co_return;
  note([](ServerRecord& record) { ++record.upgrades; });
  if (script.frame_bytes != 0) {
    ws->auto_fragment(true);
    ws->write_buffer_bytes(script.frame_bytes);
  }
  // Set before the reader starts, so no pong can arrive unnoticed.
  ws->control_callback([this](websocket::frame_type kind, std::string_view) {
    if (kind == websocket::frame_type::pong)
      note([](ServerRecord& record) { ++record.pongs; });
  });
  asio::co_spawn(io_, read_until_gone(ws), asio::detached);

  for (const auto& step : script.steps) {
    if (step.kind == ServerStep::Kind::Close) {
      // Taken before the frame is sent, since the client may already react while async_close is
      // still waiting.
      note([](ServerRecord& record) { record.last_close_sent = now(); });
    }
    // A failed step drops the rest of the script, and a close that fails is not counted as
    // completed.
    if (co_await play(*ws, step))
      co_return;
    if (step.kind == ServerStep::Kind::Close)
      note([](ServerRecord& record) { ++record.closes_completed; });
  }
}

}  // namespace scanner
