#pragma once
// The executor of a WebSocket feed connection, and the connection's types
// built on it. Named, not type-erased: a message arrives in some 26 frames,
// each read through several composed operations that track their work on the
// executor, and a type-erased executor makes each of those a copy through a
// table of functions.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

namespace scanner {

using WsExecutor = boost::asio::io_context::executor_type;
template <class T = void>
using WsTask = boost::asio::awaitable<T, WsExecutor>;
inline constexpr boost::asio::use_awaitable_t<WsExecutor> ws_awaitable{};

using WsTcpStream = boost::beast::basic_stream<boost::asio::ip::tcp, WsExecutor,
                                               boost::beast::unlimited_rate_policy>;
using WsTlsStream = boost::beast::ssl_stream<WsTcpStream>;

}  // namespace scanner
