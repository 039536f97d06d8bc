#pragma once
// The server's start-up for a client's first Initial packet, and what the
// server must hear from each connection it serves.

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "transport/quic/connection.hpp"
#include "transport/quic/tls_credentials.hpp"

namespace scanner::quic {

struct ServerHooks {
  std::function<void(Connection&, std::span<const std::uint8_t> cid)> add_connection_id;
  std::function<void(Connection&, std::span<const std::uint8_t> cid)> remove_connection_id;
  std::function<void(Connection&)> handshake_completed;
  // The connection is over and its closing period has passed.
  std::function<void(Connection&)> finished;
  // Secret for stateless reset tokens; shared by all connections of a server.
  std::span<const std::uint8_t> reset_secret;
};

struct ServerStart {
  std::shared_ptr<Connection::Socket> socket;  // the server's, non-blocking
  Connection::Endpoint local;
  Connection::Endpoint remote;
  std::shared_ptr<const TlsCredentials> credentials;
  std::string alpn;
  TransportSettings settings;
  ServerHooks hooks;
};

// The server side for a client's first Initial packet (`header` is its
// decoded header); the caller then feeds that packet to the connection.
Result<std::shared_ptr<Connection>> start_server_connection(Connection::Executor executor,
                                                            ServerStart start,
                                                            const ngtcp2_pkt_hd& header);

}  // namespace scanner::quic
