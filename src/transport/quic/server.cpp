/*
 * Accepts QUIC connections on one UDP socket and finds the connection for a datagram by its
 * destination connection ID. listen() prepares the server and spawns the receive loop, which
 * passes a datagram to a known connection or tries to start a new one. Connections report back
 * through hooks that keep the routing map current, queue completed handshakes for accept() and
 * drop connections that are over. This state is shared without locks, so calls must run on the
 * strand given to listen().
 */
#include "transport/quic/server.hpp"

#include <gnutls/crypto.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <vector>

#include "transport/quic/server_tls.hpp"

namespace scanner::quic {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

constexpr std::size_t RECEIVE_BUFFER = 65'536;
// Short-header packets do not carry the length of their connection ID, so the decoder must be told
// it. It has to equal the length server_role.cpp generates, or lookups would use the wrong key.
constexpr std::size_t CID_LENGTH = 18;  // the length of every ID we issue

std::string key_of(std::span<const std::uint8_t> cid) {
  return {reinterpret_cast<const char*>(cid.data()), cid.size()};
}

}  // namespace

// The notifier's expiry is never reached; it serves as a condition variable that cancel() signals.
Server::Server(Token, asio::any_io_executor executor)
    : executor_(executor),
      ready_notifier_(executor, std::chrono::steady_clock::time_point::max()) {}

Result<std::shared_ptr<Server>> Server::listen(asio::any_io_executor executor,
                                               const Endpoint& local, const ServerConfig& config) {
  auto credentials = server_credentials(config.certificate_pem, config.private_key_pem);
  if (!credentials) {
    return Unexpected(credentials.error());
  }
  auto server = std::make_shared<Server>(Token{}, executor);
  server->credentials_ = std::make_shared<const TlsCredentials>(std::move(*credentials));
  server->alpn_ = config.alpn;
  server->settings_ = config.settings;
  // Drawn anew for each server, so the reset tokens of an earlier run cannot be reproduced after a
  // restart.
  if (gnutls_rnd(GNUTLS_RND_KEY, server->reset_secret_.data(), server->reset_secret_.size()) != 0) {
    return Unexpected(std::string(RANDOM_FAILURE));
  }

  server->socket_ = std::make_shared<udp::socket>(executor);
  boost::system::error_code ec;
  if (server->socket_->open(local.protocol(), ec); ec) {
    return Unexpected("cannot open a UDP socket: " + ec.message());
  }
  if (server->socket_->bind(local, ec); ec) {
    return Unexpected("cannot bind " + local.address().to_string() + ":" +
                      std::to_string(local.port()) + ": " + ec.message());
  }
  // Read back rather than copied from the argument: when the port asked for is 0, the system has
  // picked one by now.
  server->local_ = server->socket_->local_endpoint(ec);
  if (ec) {
    return Unexpected("cannot read the local address: " + ec.message());
  }
  // A synchronous send on the shared socket then reports would_block when the buffer is full,
  // instead of stalling the whole strand.
  server->socket_->non_blocking(true);
  asio::co_spawn(executor, server->receive_datagrams(), asio::detached);
  return server;
}

asio::awaitable<void> Server::receive_datagrams() {
  // The loop owns a reference to the server, so dropping the caller's pointer does not end it;
  // stop() does, by closing the socket under the pending receive.
  auto self = shared_from_this();
  std::vector<std::uint8_t> buffer(RECEIVE_BUFFER);
  Endpoint sender;
  while (!stopped_) {
    auto [ec, size] = co_await socket_->async_receive_from(asio::buffer(buffer), sender,
                                                           asio::as_tuple(asio::use_awaitable));
    if (stopped_ || ec == asio::error::operation_aborted || !socket_->is_open()) {
      co_return;
    }
    // Any other receive error concerns a single read and is skipped, and the loop goes on
    // listening.
    if (!ec) {
      on_datagram({buffer.data(), size}, sender);
    }
  }
}

void Server::on_datagram(std::span<const std::uint8_t> datagram, const Endpoint& sender) {
  ngtcp2_version_cid ids{};
  if (ngtcp2_pkt_decode_version_cid(&ids, datagram.data(), datagram.size(), CID_LENGTH) != 0) {
    return;  // not QUIC v1 (we do not negotiate versions), or garbage
  }
  // The sender's address plays no part in the lookup, so a client whose address changes still
  // reaches its connection.
  if (auto it = connections_.find(key_of({ids.dcid, ids.dcidlen})); it != connections_.end()) {
    auto connection = it->second;  // may be forgotten while it reads
    connection->receive_datagram(datagram, sender);
    connection->send_pending();
    return;
  }
  start_connection(datagram, sender);
}

void Server::start_connection(std::span<const std::uint8_t> datagram, const Endpoint& sender) {
  ngtcp2_pkt_hd header{};
  if (ngtcp2_accept(&header, datagram.data(), datagram.size()) != 0) {
    return;  // only a client's Initial starts a connection
  }
  auto connection = start_server_connection(executor_,
                                            {.socket = socket_,
                                             .local = local_,
                                             .remote = sender,
                                             .credentials = credentials_,
                                             .alpn = alpn_,
                                             .settings = settings_,
                                             .hooks = hooks()},
                                            header);
  // Nothing has been registered at this point, so the failed attempt leaves no trace and a
  // retransmitted Initial may try again.
  if (!connection) {
    return;
  }
  // The client keeps using its first destination ID until it hears from us.
  connections_[key_of({header.dcid.data, header.dcid.datalen})] = *connection;
  (*connection)->receive_datagram(datagram, sender);
  (*connection)->send_pending();
}

ServerHooks Server::hooks() {
  // The server holds its connections, and their roles hold these hooks. A strong pointer here
  // would close the cycle and keep them all alive; with a weak one, a hook that outlives the
  // server does nothing.
  std::weak_ptr<Server> weak = weak_from_this();
  return {
      .add_connection_id =
          [weak](Connection& connection, std::span<const std::uint8_t> cid) {
            if (auto server = weak.lock()) {
              server->connections_[key_of(cid)] = connection.shared_from_this();
            }
          },
      .remove_connection_id =
          [weak](Connection&, std::span<const std::uint8_t> cid) {
            if (auto server = weak.lock()) {
              server->connections_.erase(key_of(cid));
            }
          },
      .handshake_completed =
          [weak](Connection& connection) {
            if (auto server = weak.lock()) {
              // Queued weakly, so a connection that ends before accept() reaches it is not kept
              // alive by the queue.
              server->ready_.push_back(connection.weak_from_this());
              server->ready_notifier_.cancel();
            }
          },
      .finished =
          [weak](Connection& connection) {
            if (auto server = weak.lock()) {
              server->forget(connection);
            }
          },
      .reset_secret = reset_secret_,
  };
}

void Server::forget(Connection& connection) {
  // One connection sits in the map under several IDs, the client's first one and those we issued,
  // so the whole map is searched by pointer.
  std::erase_if(connections_, [&](const auto& entry) { return entry.second.get() == &connection; });
  connection.abandon();
}

asio::awaitable<Result<std::shared_ptr<Connection>>> Server::accept() {
  for (;;) {
    // Entries that expired or closed while queued are skipped. Nothing suspends between finding
    // the queue empty and starting the wait below, so on the strand no wake-up can be missed. With
    // several callers waiting, one cancel() wakes them all, and those that find nothing wait
    // again.
    while (!ready_.empty()) {
      auto connection = ready_.front().lock();
      ready_.pop_front();
      if (connection && connection->is_open()) {
        co_return connection;
      }
    }
    if (stopped_) {
      co_return Unexpected(std::string("server stopped"));
    }
    co_await ready_notifier_.async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

void Server::stop() {
  if (stopped_) {
    return;
  }
  // Set before the socket closes and the notifier is cancelled, because the receive loop and
  // accept() test it when they wake.
  stopped_ = true;
  boost::system::error_code ignored;
  socket_->close(ignored);
  // Emptied first, so that a hook changing connections_ cannot disturb the loop. A connection with
  // several IDs appears once for each, and abandon() is called that many times.
  auto connections = std::exchange(connections_, {});
  for (auto& [id, connection] : connections) {
    connection->abandon();
  }
  ready_notifier_.cancel();
}

}  // namespace scanner::quic
