#pragma once
// The last step of a WebSocket connection on the client's side, once reading
// has ended: letting the server close the connection first, as RFC 6455 asks
// of it, but not waiting for ever.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <chrono>

namespace scanner {

// Long enough for a well-behaved server to close first; a server that keeps
// the connection open and silent has it closed for it after this.
inline constexpr std::chrono::milliseconds CLOSING_HANDSHAKE_LIMIT{1000};

// Waits up to `limit` for the server to end the connection (over TLS, its
// close_notify answering ours, then the end of TCP), dropping whatever it
// still sends, and then closes the connection.
boost::asio::awaitable<void> finish_closing(boost::beast::tcp_stream& tcp,
                                            std::chrono::steady_clock::duration limit);
boost::asio::awaitable<void> finish_closing(boost::beast::ssl_stream<boost::beast::tcp_stream>& tls,
                                            std::chrono::steady_clock::duration limit);

}  // namespace scanner
