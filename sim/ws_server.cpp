#include "sim/ws_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <string_view>

#include "sim/simulated_market.hpp"
#include "transport/ws_stream.hpp"

namespace scanner::sim {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

// A connection that has not finished its handshakes (TLS, HTTP, WebSocket)
// by then is closed: it would hold a descriptor for nothing.
constexpr auto HANDSHAKE_TIMEOUT = std::chrono::seconds(5);
// After a failed accept (out of descriptors, say) the connection still
// waits in the backlog: retrying at once would spin.
constexpr auto ACCEPT_RETRY_DELAY = std::chrono::milliseconds(200);
// How long a dropped client has to take in the write under way and the close
// frame that says why, before its connection is cut.
constexpr auto DROP_GRACE = std::chrono::seconds(2);

// The raw value of the query parameter `name`, if present.
std::optional<std::string_view> query_parameter(std::string_view target, std::string_view name) {
  const auto question = target.find('?');
  if (question == std::string_view::npos)
    return std::nullopt;
  auto query = target.substr(question + 1);
  while (!query.empty()) {
    const auto end = std::min(query.find('&'), query.size());
    const auto pair = query.substr(0, end);
    // The '=' must follow the name directly, so "api_key2=x" does not match "api_key". The first
    // match wins, and its value is not percent-decoded.
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
      return pair.substr(name.size() + 1);
    }
    // Steps over the '&' as well, except after the last pair, where there is none: "a=1&b=2" loses
    // 4 characters, then the remaining 3.
    query.remove_prefix(std::min(end + 1, query.size()));
  }
  return std::nullopt;
}

// Reading keeps the connection's control frames flowing and tells the writer
// when the client has gone; the client sends no data of its own.
template <class Stream>
asio::awaitable<void> read_until_gone(std::shared_ptr<WebSocket<Stream>> ws,
                                      std::shared_ptr<ClientQueue> client) {
  beast::flat_buffer incoming;
  while (true) {
    auto [error, size] = co_await ws->async_read(incoming, as_result);
    if (error)
      break;
    // Discards whatever the client sent, so that the buffer does not grow over a long connection.
    incoming.consume(size);
  }
  client->close();
}

template <class Stream>
asio::awaitable<void> cut_after_grace(std::shared_ptr<WebSocket<Stream>> ws) {
  asio::steady_timer grace(co_await asio::this_coro::executor, DROP_GRACE);
  co_await grace.async_wait(as_result);
  boost::system::error_code ignored;
  beast::get_lowest_layer(*ws).socket().close(ignored);
}

}  // namespace

Expected<std::unique_ptr<WsFeedServer>, std::string> WsFeedServer::listen(WsServerOptions options,
                                                                          FeedPlan plan,
                                                                          MarkSink on_mark) {
  return listen(std::move(options), simulated_market(plan), std::move(on_mark));
}

Expected<std::unique_ptr<WsFeedServer>, std::string> WsFeedServer::listen(
    WsServerOptions options, std::unique_ptr<FeedSource> source, MarkSink on_mark) {
  // The constructor is private, so make_unique cannot be used. The server lives on the heap
  // because the coroutines started below keep its address after this function returns.
  std::unique_ptr<WsFeedServer> server(
      new WsFeedServer(std::move(options), std::move(source), std::move(on_mark)));
  auto& self = *server;
  boost::system::error_code error;
  const auto address = asio::ip::make_address(self.options_.listen, error);
  if (error)
    return Unexpected{"invalid listen address: " + self.options_.listen};

  if (self.options_.tls) {
    self.tls_.emplace(asio::ssl::context::tls_server);
    self.tls_->use_certificate_chain(asio::buffer(self.options_.tls->certificate_pem), error);
    if (error)
      return Unexpected{"certificate: " + error.message()};
    self.tls_->use_private_key(asio::buffer(self.options_.tls->private_key_pem),
                               asio::ssl::context::pem, error);
    if (error)
      return Unexpected{"private key: " + error.message()};
  }

  const tcp::endpoint endpoint(address, self.options_.port);
  if (self.acceptor_.open(endpoint.protocol(), error); error) {
    return Unexpected{"socket: " + error.message()};
  }
  // An error here is not fatal: the bind that follows overwrites it and decides. The option lets a
  // restarted server take its port while old connections are still winding down.
  self.acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
  if (self.acceptor_.bind(endpoint, error); error) {
    return Unexpected{"cannot listen on " + self.options_.listen + ":" +
                      std::to_string(self.options_.port) + ": " + error.message()};
  }
  if (self.acceptor_.listen(asio::socket_base::max_listen_connections, error); error) {
    return Unexpected{"listen: " + error.message()};
  }
  // Asked of the socket rather than copied from the options, since port 0 makes the system choose
  // one.
  self.endpoint_ = self.acceptor_.local_endpoint();

  asio::co_spawn(self.io_, self.accept_loop(), asio::detached);
  asio::co_spawn(self.io_, self.fanout_.run(), asio::detached);
  return server;
}

WsFeedServer::WsFeedServer(WsServerOptions options, std::unique_ptr<FeedSource> source,
                           MarkSink on_mark)
    : options_(std::move(options)),
      on_mark_(std::move(on_mark)),
      acceptor_(io_),
      fanout_(std::move(source), options_.queue_limits) {}

WsFeedServer::~WsFeedServer() {
  io_.stop();
}

void WsFeedServer::run() {
  io_.run();
}

// Makes run() return without waiting for the sessions, so clients see no WebSocket close
// handshake.
void WsFeedServer::stop() {
  io_.stop();
}

void WsFeedServer::stop_on_signals() {
  auto signals = std::make_shared<asio::signal_set>(io_, SIGINT, SIGTERM);
  // The handler holds the signal set itself; without that, the set would be destroyed on return
  // and its wait cancelled.
  signals->async_wait([this, signals](const boost::system::error_code&, int) { io_.stop(); });
}

asio::awaitable<void> WsFeedServer::accept_loop() {
  asio::steady_timer pause(io_);
  while (true) {
    auto [error, socket] = co_await acceptor_.async_accept(as_result);
    if (error == asio::error::operation_aborted)
      co_return;
    if (error) {
      // E.g. too many open files: keep serving the others, and try again soon.
      pause.expires_after(ACCEPT_RETRY_DELAY);
      co_await pause.async_wait(as_result);
      continue;
    }
    socket.set_option(tcp::no_delay(true), error);
    beast::tcp_stream stream(std::move(socket));
    stream.expires_after(HANDSHAKE_TIMEOUT);
    if (tls_) {
      asio::co_spawn(io_, serve_tls(std::move(stream)), asio::detached);
    } else {
      asio::co_spawn(io_, serve(std::move(stream)), asio::detached);
    }
  }
}

asio::awaitable<void> WsFeedServer::serve_tls(beast::tcp_stream tcp) {
  beast::ssl_stream<beast::tcp_stream> stream(std::move(tcp), *tls_);
  auto [error] = co_await stream.async_handshake(asio::ssl::stream_base::server, as_result);
  if (error)
    co_return;
  co_await serve(std::move(stream));
}

// The HTTP status that refuses this handshake, if any.
template <class Request>
std::optional<unsigned> WsFeedServer::refusal(const Request& request) const {
  const std::string_view target = request.target();
  // The query is cut off before comparing; without a '?', substr() takes the whole target. The
  // checks run in order, so a wrong path gives 404 whatever the key.
  if (target.substr(0, target.find('?')) != FEED_PATH)
    return 404;
  // A missing parameter is an empty optional, which differs from any key and so gives 401 too.
  if (options_.api_key && query_parameter(target, "api_key") != *options_.api_key)
    return 401;
  if (!websocket::is_upgrade(request))
    return 426;
  // A replayed feed that was down at this moment turns clients away as it did.
  if (!fanout_.open())
    return 503;
  return std::nullopt;
}

template <class Stream>
asio::awaitable<void> WsFeedServer::serve(Stream stream) {
  auto ws = std::make_shared<WebSocket<Stream>>(std::move(stream));
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  auto [read_error, size] = co_await http::async_read(ws->next_layer(), buffer, request, as_result);
  if (read_error)
    co_return;

  if (const auto status = refusal(request)) {
    http::response<http::string_body> response(static_cast<http::status>(*status),
                                               request.version());
    response.body() = std::string(http::obsolete_reason(response.result())) + "\n";
    response.set(http::field::content_type, "text/plain");
    response.keep_alive(false);
    response.prepare_payload();
    co_await http::async_write(ws->next_layer(), response, as_result);
    co_return;
  }
  auto [accept_error] = co_await ws->async_accept(request, as_result);
  if (accept_error)
    co_return;
  beast::get_lowest_layer(*ws).expires_never();

  auto client = fanout_.subscribe(io_.get_executor());
  client->on_drop([this, ws] { asio::co_spawn(io_, cut_after_grace(ws), asio::detached); });
  asio::co_spawn(io_, read_until_gone(ws, client), asio::detached);

  while (!client->closed()) {
    auto message = co_await fanout_.next(*client);
    if (!message)
      continue;
    if (message->mark && on_mark_)
      on_mark_(*message->mark, Clock::now());
    auto [write_error, written] = co_await ws->async_write(asio::buffer(*message->text), as_result);
    if (write_error)
      break;
  }
  // A dropped client hears why, if it reads at all; the grace cuts it otherwise.
  if (const auto& reason = client->drop_reason()) {
    co_await ws->async_close({websocket::close_code::try_again_later, *reason}, as_result);
  }
  // Ends the reader too, which holds the connection until its read returns.
  client->close();
  boost::system::error_code ignored;
  beast::get_lowest_layer(*ws).socket().close(ignored);
}

}  // namespace scanner::sim
