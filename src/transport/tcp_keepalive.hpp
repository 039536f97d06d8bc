#pragma once
// Noticing a TCP path that died silently (no FIN, no RST): a sleeping
// laptop, an expired NAT entry, a cable pulled somewhere on the way.

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>

namespace scanner {

// Idle time before the first keep-alive probe, the time between probes, and
// how many unanswered probes end the connection: a dead path is noticed
// within about half a minute. A live but silent server's kernel answers the
// probes, so silence alone never ends a connection.
inline constexpr std::chrono::seconds KEEPALIVE_IDLE{15};
inline constexpr std::chrono::seconds KEEPALIVE_INTERVAL{5};
inline constexpr int KEEPALIVE_PROBES = 3;
// The same bound for data we sent that the peer never acknowledges (the
// WebSocket client's pongs and close answers).
inline constexpr std::chrono::milliseconds UNACKNOWLEDGED_DATA_LIMIT{30'000};

// Switches keep-alive on with the figures above and sets TCP_USER_TIMEOUT.
// Works on the socket's descriptor, whatever the socket's executor.
boost::system::error_code enable_dead_link_detection(int socket);
template <class Executor>
boost::system::error_code enable_dead_link_detection(
    boost::asio::basic_stream_socket<boost::asio::ip::tcp, Executor>& socket) {
  return enable_dead_link_detection(socket.native_handle());
}

}  // namespace scanner
