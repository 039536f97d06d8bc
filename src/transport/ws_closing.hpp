#pragma once
// The last step of a WebSocket connection on the client's side, once reading
// has ended: letting the server close the connection first, as RFC 6455 asks
// of it, but not waiting for ever.

#include <chrono>

#include "transport/ws_executor.hpp"

namespace scanner {

// Long enough for a well-behaved server to close first; a server that keeps
// the connection open and silent has it closed for it after this.
inline constexpr std::chrono::milliseconds CLOSING_HANDSHAKE_LIMIT{1000};

// Waits up to `limit` for the server to end the connection (over TLS, its
// close_notify answering ours, then the end of TCP), dropping whatever it
// still sends, and then closes the connection.
WsTask<> finish_closing(WsTcpStream& tcp, std::chrono::steady_clock::duration limit);
WsTask<> finish_closing(WsTlsStream& tls, std::chrono::steady_clock::duration limit);

}  // namespace scanner
