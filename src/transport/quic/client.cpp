#include "transport/quic/client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdint>
#include <span>

#include "transport/quic/client_role.hpp"
#include "transport/quic/client_tls.hpp"
#include "transport/quic/datagram_batch.hpp"
#include "transport/quic/tls_summary.hpp"

namespace scanner::quic {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

// Bounds the messages read before answering, so that a flood cannot
// postpone acknowledgements and timers indefinitely.
constexpr std::size_t MAX_BURST = 64;

asio::awaitable<void> receive_datagrams(std::shared_ptr<udp::socket> socket,
                                        std::shared_ptr<Connection> connection) {
  DatagramBatch burst(MAX_BURST);
  for (;;) {
    // Waits for a datagram by looking at it without taking it (a peek of no
    // bytes): every read goes through the batch, which also cuts messages
    // the kernel coalesced back into their datagrams.
    auto [ec, ignored] = co_await socket->async_receive(
        asio::buffer(static_cast<void*>(nullptr), 0), udp::socket::message_peek,
        asio::as_tuple(asio::use_awaitable));
    if (ec == asio::error::connection_refused) {
      continue;  // a stray ICMP report; QUIC's timers decide when to give up
    }
    if (ec || !socket->is_open()) {
      co_return;  // closed by ~Client
    }
    const std::size_t count = burst.receive(socket->native_handle());
    burst.for_each_datagram(
        count, [&](std::span<const std::uint8_t> datagram, const udp::endpoint& sender) {
          connection->receive_datagram(datagram, sender);
        });
    // A feed message arrives as a burst of datagrams: answer once for all.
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
  // Fewer, larger reads where the kernel can coalesce a burst; every read
  // goes through the batch, so either way is fine.
  DatagramBatch::receive_coalesced(socket->native_handle());
  // Sending never waits on the strand: a full socket buffer parks the packets.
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
  auto done = co_await client.connection().handshake();
  if (config.on_tls) {
    config.on_tls(summarize_tls_session(client.connection().tls_session(), done.has_value()));
  }
  if (!done) {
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
