#pragma once
// The client's start-up: a new ngtcp2 client connection with its TLS session,
// which then sends its first flight.

#include <memory>
#include <string>

#include "transport/quic/connection.hpp"
#include "transport/quic/tls_credentials.hpp"

namespace scanner::quic {

struct ClientStart {
  std::shared_ptr<Connection::Socket> socket;  // bound to `local`, non-blocking
  Connection::Endpoint local;
  Connection::Endpoint remote;
  std::shared_ptr<const TlsCredentials> credentials;
  std::string alpn;
  std::string server_name;
  TransportSettings settings;
};

Result<std::shared_ptr<Connection>> start_client_connection(Connection::Executor executor,
                                                            ClientStart start);

}  // namespace scanner::quic
