#pragma once
// A WebSocket server on loopback that plays a fixed script to each client it
// accepts, and records what it saw, for the transport tests.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_ca.hpp"

namespace scanner {

struct ServerStep {
  enum class Kind { Text, Binary, Ping, Close };
  Kind kind;
  std::string payload = {};  // the message, the ping data or the close reason
};

// What the server does with one connection: refuse the opening handshake with
// 401, or accept it, play the steps, then keep reading until the client goes.
struct ConnectionScript {
  bool reject = false;
  std::vector<ServerStep> steps = {};
  std::size_t frame_bytes = 0;  // messages split into frames of this size; 0: Beast's default
};

// What the server saw; a copy taken under its lock.
struct ServerRecord {
  std::size_t accepted = 0;      // TCP connections
  std::size_t tls_failures = 0;  // TLS handshakes that did not complete
  std::size_t upgrades = 0;      // WebSocket handshakes accepted
  std::size_t pongs = 0;
  std::size_t closes_completed =
      0;  // closing handshakes the client answered, TLS shutdown included
  std::vector<std::string> targets;       // request targets, in arrival order
  std::vector<std::string> server_names;  // SNI per completed TLS handshake, "" when none
  std::vector<std::chrono::steady_clock::time_point> accept_times;
  std::optional<std::chrono::steady_clock::time_point> last_close_sent;
};

class ScriptedWsServer {
 public:
  // Connection i plays scripts[i], the last script repeating. With a
  // certificate the server speaks TLS.
  explicit ScriptedWsServer(std::vector<ConnectionScript> scripts,
                            std::optional<TestCertificate> tls = std::nullopt,
                            const std::string& address = "127.0.0.1");
  ~ScriptedWsServer();

  ScriptedWsServer(const ScriptedWsServer&) = delete;
  ScriptedWsServer& operator=(const ScriptedWsServer&) = delete;

  unsigned short port() const { return port_; }
  ServerRecord record() const;

 private:
  boost::asio::awaitable<void> accept_loop();
  template <class Stream>
  boost::asio::awaitable<void> serve(Stream stream, std::size_t index);

  boost::asio::awaitable<void> serve_tls(boost::asio::ip::tcp::socket socket, std::size_t index);
  void note(auto&& change) {
    std::lock_guard lock(mutex_);
    change(record_);
  }

  // Declared before the io_context: the sessions it destroys refer to them.
  std::vector<ConnectionScript> scripts_;
  std::optional<boost::asio::ssl::context> tls_;
  mutable std::mutex mutex_;
  ServerRecord record_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::thread thread_;
};

}  // namespace scanner
