#include "transport/quic/client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <vector>

#include "transport/quic/client_role.hpp"
#include "transport/quic/client_tls.hpp"
#include "transport/quic/datagram_batch.hpp"

namespace scanner::quic {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

// Big enough for the largest UDP payload QUIC allows a peer to send.
constexpr std::size_t RECEIVE_BUFFER = 65'536;
// Bounds the datagrams read before answering, so that a flood cannot
// postpone acknowledgements and timers indefinitely.
constexpr std::size_t MAX_BURST = 64;

asio::awaitable<void> receive_datagrams(std::shared_ptr<udp::socket> socket,
                                        std::shared_ptr<Connection> connection) {
  std::vector<std::uint8_t> buffer(RECEIVE_BUFFER);
  DatagramBatch burst(MAX_BURST);
  udp::endpoint sender;
  for (;;) {
    auto [ec, size] = co_await socket->async_receive_from(asio::buffer(buffer), sender,
                                                          asio::as_tuple(asio::use_awaitable));
    if (ec == asio::error::connection_refused) {
      continue;  // a stray ICMP report; QUIC's timers decide when to give up
    }
    if (ec || !socket->is_open()) {
      co_return;  // closed by ~Client
    }
    connection->receive_datagram({buffer.data(), size}, sender);
    // A feed message arrives as a burst of datagrams: read what is already
    // waiting, in one call, before answering once for the whole burst.
    const std::size_t more = burst.receive(socket->native_handle());
    for (std::size_t i = 0; i < more; ++i) {
      connection->receive_datagram(burst.datagram(i), burst.sender(i));
    }
    connection->send_pending();
  }
}

}  // namespace

asio::awaitable<Result<Client>> Client::connect(udp::endpoint remote, std::string server_name,
                                                const ClientConfig& config) {
  auto executor = co_await asio::this_coro::executor;
  auto credentials = client_credentials(config.trusted_pem);
  if (!credentials) {
    co_return Unexpected(credentials.error());
  }

  auto socket = std::make_shared<udp::socket>(executor);
  const udp::endpoint local(remote.address().is_v4() ? udp::endpoint(udp::v4(), 0)
                                                     : udp::endpoint(udp::v6(), 0));
  boost::system::error_code ec;
  if (socket->open(local.protocol(), ec); ec) {
    co_return Unexpected("cannot open a UDP socket: " + ec.message());
  }
  if (socket->bind(local, ec); ec) {
    co_return Unexpected("cannot bind " + local.address().to_string() + ": " + ec.message());
  }
  const udp::endpoint bound = socket->local_endpoint(ec);
  if (ec) {
    co_return Unexpected("cannot read the local address: " + ec.message());
  }
  // Sending never waits on the strand: a full socket buffer parks the packet.
  if (socket->non_blocking(true, ec); ec) {
    co_return Unexpected("cannot make the UDP socket non-blocking: " + ec.message());
  }

  auto connection = start_client_connection(
      executor, {.socket = socket,
                 .local = bound,
                 .remote = remote,
                 .credentials = std::make_shared<const TlsCredentials>(std::move(*credentials)),
                 .alpn = config.alpn,
                 .server_name = std::move(server_name),
                 .settings = config.settings});
  if (!connection) {
    co_return Unexpected(connection.error());
  }
  Client client(socket, *connection);
  asio::co_spawn(executor, receive_datagrams(socket, *connection), asio::detached);
  if (auto done = co_await client.connection().handshake(); !done) {
    co_return Unexpected(done.error());
  }
  co_return client;
}

Client::~Client() {
  if (connection_) {
    connection_->abandon();
  }
  if (socket_) {
    boost::system::error_code ignored;
    socket_->close(ignored);
  }
}

}  // namespace scanner::quic
