#pragma once
// The client end: one UDP socket and the one connection it carries.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>
#include <functional>
#include <memory>
#include <string>

#include "transport/attempt_report.hpp"
#include "transport/quic/connection.hpp"

namespace scanner::quic {

struct ClientConfig {
  std::string trusted_pem;  // the roots the server's chain must lead to
  std::string alpn;         // the one application protocol offered
  TransportSettings settings;
  // Told the TLS side of the handshake once it has completed or failed.
  std::function<void(const TlsSummary&)> on_tls = {};
};

class Client {
 public:
  // Binds a UDP socket to the unspecified address of the remote address's
  // family, connects under `server_name` and waits for the handshake. Must
  // be awaited on a strand, which then serves the connection.
  static boost::asio::awaitable<Result<Client>> connect(boost::asio::ip::udp::endpoint remote,
                                                        std::string server_name,
                                                        const ClientConfig& config);

  Client(Client&&) noexcept = default;
  Client& operator=(Client&&) noexcept = default;
  // Drops the connection without a word to the peer: close() first to say why.
  ~Client();

  Connection& connection() const noexcept { return *connection_; }

 private:
  Client(std::shared_ptr<Connection::Socket> socket, std::shared_ptr<Connection> connection)
      : socket_(std::move(socket)), connection_(std::move(connection)) {}

  std::shared_ptr<Connection::Socket> socket_;
  std::shared_ptr<Connection> connection_;
};

}  // namespace scanner::quic
