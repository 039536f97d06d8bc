/*
 * Applies a table of integer socket options one by one, stopping at the first that fails and
 * returning its errno as a system error; options set before it stay in force.
 */
#include "transport/tcp_keepalive.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>

namespace scanner {
namespace {

boost::system::error_code set_int_option(int socket, int level, int name, int value) {
  if (::setsockopt(socket, level, name, &value, sizeof value) != 0)
    return {errno, boost::system::system_category()};
  return {};
}

}  // namespace

boost::system::error_code enable_dead_link_detection(int socket) {
  // The kernel takes the idle time and the interval in seconds but TCP_USER_TIMEOUT in
  // milliseconds, so 15 + 3 * 5 seconds of probing matches 30000 here.
  const int options[][3] = {
      {SOL_SOCKET, SO_KEEPALIVE, 1},
      {IPPROTO_TCP, TCP_KEEPIDLE, static_cast<int>(KEEPALIVE_IDLE.count())},
      {IPPROTO_TCP, TCP_KEEPINTVL, static_cast<int>(KEEPALIVE_INTERVAL.count())},
      {IPPROTO_TCP, TCP_KEEPCNT, KEEPALIVE_PROBES},
      {IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(UNACKNOWLEDGED_DATA_LIMIT.count())},
  };
  for (const auto& [level, name, value] : options) {
    if (auto error = set_int_option(socket, level, name, value))
      return error;
  }
  return {};
}

}  // namespace scanner
