/*
 * Sets five options on a TCP socket so that the kernel itself ends a connection whose peer no
 * longer answers. Each option is tried only if the ones before it succeeded, so the returned code
 * is the first failure, and options already set stay in place.
 */
#include "transport/tcp_keepalive.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>

namespace scanner {
namespace {

// A TCP-level integer option in the shape Asio's set_option takes.
template <int NAME>
class TcpOption {
 public:
  explicit TcpOption(int value) : value_(value) {}
  template <class Protocol>
  int level(const Protocol&) const {
    return IPPROTO_TCP;
  }
  template <class Protocol>
  int name(const Protocol&) const {
    return NAME;
  }
  template <class Protocol>
  const int* data(const Protocol&) const {
    return &value_;
  }
  template <class Protocol>
  std::size_t size(const Protocol&) const {
    return sizeof(value_);
  }

 private:
  int value_;
};

}  // namespace

boost::system::error_code enable_dead_link_detection(boost::asio::ip::tcp::socket& socket) {
  boost::system::error_code error;
  socket.set_option(boost::asio::socket_base::keep_alive(true), error);
  if (!error) {
    // An idle dead path is given up after about 15 + 3 * 5 = 30 seconds.
    socket.set_option(TcpOption<TCP_KEEPIDLE>(static_cast<int>(KEEPALIVE_IDLE.count())), error);
  }
  if (!error) {
    socket.set_option(TcpOption<TCP_KEEPINTVL>(static_cast<int>(KEEPALIVE_INTERVAL.count())),
                      error);
  }
  if (!error) {
    socket.set_option(TcpOption<TCP_KEEPCNT>(KEEPALIVE_PROBES), error);
  }
  // This option counts in milliseconds, unlike the two times above, which are in seconds.
  if (!error) {
    socket.set_option(
        TcpOption<TCP_USER_TIMEOUT>(static_cast<int>(UNACKNOWLEDGED_DATA_LIMIT.count())), error);
  }
  return error;
}

}  // namespace scanner
