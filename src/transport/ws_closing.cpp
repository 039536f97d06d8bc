#include "transport/ws_closing.hpp"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace scanner {

namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

// Reads until the server ends TCP or the stream's expiry closes it.
asio::awaitable<void> read_until_closed(WsTcpStream& tcp) {
  std::array<char, 512> discarded{};
  while (true) {
    auto [error, size] = co_await tcp.async_read_some(asio::buffer(discarded), as_result);
    if (error)
      break;  // the end of the stream, a timeout, or a connection already broken
  }
  tcp.close();
}

asio::awaitable<void> close_tcp_within(WsTcpStream& tcp,
                                       std::chrono::steady_clock::duration limit) {
  tcp.expires_after(limit);
  co_await read_until_closed(tcp);
}

asio::awaitable<void> close_tls_within(WsTlsStream& tls,
                                       std::chrono::steady_clock::duration limit) {
  auto& tcp = beast::get_lowest_layer(tls);
  tcp.expires_after(limit);
  // Whatever the shutdown's outcome, what remains is TCP's end.
  boost::system::error_code ignored;
  co_await tls.async_shutdown(asio::redirect_error(asio::use_awaitable, ignored));
  co_await read_until_closed(tcp);
}

}  // namespace

// The bound is the stream's own timer, whose expiry and the reads it cuts
// short complete as separate handlers: they run on a strand, never at once on
// two of the runtime's threads. Only this last step needs one; the reading
// before it is a single chain of operations.
WsTask<> finish_closing(WsTcpStream& tcp, std::chrono::steady_clock::duration limit) {
  co_await asio::co_spawn(asio::make_strand(tcp.get_executor()), close_tcp_within(tcp, limit),
                          ws_awaitable);
}

WsTask<> finish_closing(WsTlsStream& tls, std::chrono::steady_clock::duration limit) {
  co_await asio::co_spawn(asio::make_strand(tls.get_executor()), close_tls_within(tls, limit),
                          ws_awaitable);
}

}  // namespace scanner
