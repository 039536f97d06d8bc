#pragma once
// The server end: one UDP socket shared by every connection it accepts.

#include <array>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

#include "transport/quic/connection.hpp"
#include "transport/quic/server_role.hpp"

namespace scanner::quic {

struct ServerConfig {
  std::string certificate_pem;
  std::string private_key_pem;
  std::string alpn;  // the one application protocol accepted
  TransportSettings settings;
};

class Server : public std::enable_shared_from_this<Server> {
 public:
  using Endpoint = boost::asio::ip::udp::endpoint;

  // Binds `local` and starts receiving. The executor must be a strand; the
  // server and all its connections live on it.
  static Result<std::shared_ptr<Server>> listen(boost::asio::any_io_executor executor,
                                                const Endpoint& local, const ServerConfig& config);

  Endpoint local_endpoint() const noexcept { return local_; }

  // The next connection whose handshake completed.
  boost::asio::awaitable<Result<std::shared_ptr<Connection>>> accept();

  // Closes the socket and drops every connection silently.
  void stop();

 private:
  struct Token {
    explicit Token() = default;
  };

 public:
  Server(Token, boost::asio::any_io_executor executor);

 private:
  boost::asio::awaitable<void> receive_datagrams();
  void on_datagram(std::span<const std::uint8_t> datagram, const Endpoint& sender);
  void start_connection(std::span<const std::uint8_t> datagram, const Endpoint& sender);
  ServerHooks hooks();
  void forget(Connection& connection);

  boost::asio::any_io_executor executor_;
  std::shared_ptr<Connection::Socket> socket_;
  Endpoint local_;
  std::shared_ptr<const TlsCredentials> credentials_;
  std::string alpn_;
  TransportSettings settings_;
  std::array<std::uint8_t, 32> reset_secret_{};
  // Every connection ID in use, ours and the clients' first ones.
  std::unordered_map<std::string, std::shared_ptr<Connection>> connections_;
  std::deque<std::weak_ptr<Connection>> ready_;
  boost::asio::steady_timer ready_notifier_;
  bool stopped_ = false;
};

}  // namespace scanner::quic
