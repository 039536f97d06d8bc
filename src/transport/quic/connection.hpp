#pragma once
// One QUIC connection: an ngtcp2 connection driven from an Asio UDP socket and
// timers, with awaitable stream operations. The same code serves the client
// and the server role.
//
// Threading: neither ngtcp2 nor GnuTLS is thread-safe, so a connection, its
// socket, its timers and every coroutine that calls it run on one strand (the
// executor it was created with).

#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"
#include "transport/quic/connection_close.hpp"
#include "transport/quic/stream_buffers.hpp"
#include "transport/quic/tls_credentials.hpp"
#include "transport/quic/tls_session.hpp"
#include "transport/quic/transport_settings.hpp"

namespace scanner::quic {

enum class StreamDirection { Bidirectional, Unidirectional };

template <class T>
using Result = Expected<T, std::string>;

using StreamId = std::int64_t;

class Connection;

// What the server side of the engine needs to hear from a connection.
struct ServerHooks {
  std::function<void(Connection&, std::span<const std::uint8_t> cid)> add_connection_id;
  std::function<void(Connection&, std::span<const std::uint8_t> cid)> remove_connection_id;
  std::function<void(Connection&)> handshake_completed;
  // The connection is over and its closing period has passed.
  std::function<void(Connection&)> finished;
  // Secret for stateless reset tokens; shared by all connections of a server.
  std::span<const std::uint8_t> reset_secret;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  using Executor = boost::asio::any_io_executor;
  using Socket = boost::asio::ip::udp::socket;
  using Endpoint = boost::asio::ip::udp::endpoint;

  struct ClientParams {
    std::shared_ptr<Socket> socket;
    Endpoint local;
    Endpoint remote;
    std::shared_ptr<const TlsCredentials> credentials;
    std::string alpn;
    std::string server_name;
    TransportSettings settings;
  };

  struct ServerParams {
    std::shared_ptr<Socket> socket;
    Endpoint local;
    Endpoint remote;
    std::shared_ptr<const TlsCredentials> credentials;
    std::string alpn;
    TransportSettings settings;
    ServerHooks hooks;
  };

  // Creates the client side and sends its first flight.
  static Result<std::shared_ptr<Connection>> connect(Executor executor, ClientParams params);

  // Creates the server side for a client's first Initial packet (`header` is
  // its decoded header); the caller then feeds that packet to receive().
  static Result<std::shared_ptr<Connection>> accept(Executor executor, ServerParams params,
                                                    const ngtcp2_pkt_hd& header);

  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Feeds one datagram from the socket to the connection and answers it.
  void receive(std::span<const std::uint8_t> datagram, const Endpoint& sender);

  // The same in two halves, for a burst of datagrams: `take` each of them,
  // then `answer` once, so that the burst costs one acknowledgement and one
  // wake-up of the waiting streams instead of one per datagram.
  void take(std::span<const std::uint8_t> datagram, const Endpoint& sender);
  void answer();

  // Completes when the handshake is done, or with the reason it failed.
  boost::asio::awaitable<Result<Ok>> handshake();

  // Opens a stream of our own, waiting for the peer's stream credit.
  boost::asio::awaitable<Result<StreamId>> open_stream(StreamDirection direction);

  // The next stream the peer opened in that direction, in stream-id order.
  boost::asio::awaitable<Result<StreamId>> accept_stream(StreamDirection direction);

  // Queues all of `bytes` (and the end of the stream when `finish`), waiting
  // while the send window is full.
  boost::asio::awaitable<Result<Ok>> write(StreamId id, std::string bytes, bool finish = false);

  // Exactly `count` bytes; fails when the stream ends or is reset first.
  boost::asio::awaitable<Result<std::string>> read_exact(StreamId id, std::size_t count);

  // Whatever has arrived (at most `limit` bytes), waiting for at least one;
  // the empty text at the end of the stream.
  boost::asio::awaitable<Result<std::string>> read_some(StreamId id, std::size_t limit);

  // The application is done with the stream: unread and later bytes are
  // discarded (and their flow-control credit returned), the peer is asked to
  // stop sending, and once the stream is closed its slot returns to the peer.
  void release_stream(StreamId id);

  // Abandons sending on a stream of ours: the peer sees RESET_STREAM.
  void reset_stream(StreamId id, std::uint64_t application_code);

  // Sends CONNECTION_CLOSE with an application error code and reason. Does
  // nothing once the connection is closing, draining or gone.
  void close(std::uint64_t application_code, std::string_view reason);

  // Stops all timers and sending, at once and silently (the endpoint goes away).
  void abandon();

  bool is_open() const noexcept { return !error_.has_value(); }
  // Why the connection ended, when it has.
  const std::optional<std::string>& error() const noexcept { return error_; }
  // The peer's CONNECTION_CLOSE, when it sent one.
  const std::optional<ConnectionClose>& peer_close() const noexcept { return peer_close_; }
  const std::vector<std::uint8_t>& initial_source_cid() const noexcept { return source_cid_; }

  // Streams the connection still keeps a record of, open or awaiting retirement.
  std::size_t stream_records() const noexcept { return streams_.size(); }
  // How many more streams of ours, in that direction, the peer allows now.
  std::uint64_t streams_left(StreamDirection direction) const noexcept;

 private:
  friend struct Callbacks;

  enum class Phase { Handshaking, Established, Closing, Draining, Gone };

  struct Stream {
    ReceiveBuffer received;
    SendBuffer sending;
    bool peer_opened = false;
    bool fin_received = false;
    std::optional<std::uint64_t> reset_code;
    bool closed = false;    // ngtcp2 is done with it
    bool released = false;  // the application is done with it
  };

  struct Token {
    explicit Token() = default;
  };

 public:
  Connection(Token, Executor executor);

 private:
  Result<Ok> start_client(ClientParams params);
  Result<Ok> start_server(ServerParams params, const ngtcp2_pkt_hd& header);
  // Puts the TLS session under the ngtcp2 connection, once both exist.
  Result<Ok> attach_tls(Expected<TlsSession, std::string> session);
  void fill_settings(ngtcp2_settings& settings, ngtcp2_transport_params& params,
                     const TransportSettings& wanted) const;

  // Writes every packet ngtcp2 has for us, then re-arms the timer.
  void flush();
  void schedule_flush();
  bool send_packet(std::span<const std::uint8_t> packet);
  void wait_until_writable();
  void arm_expiry_timer();
  void on_expiry();

  void handle_library_error(int code);
  // Ends the connection, silently, when the random source failed during the
  // last call into ngtcp2; true when it did.
  bool random_source_failed();
  void send_connection_close(const ngtcp2_ccerr& error);
  void end(std::string reason, Phase phase);
  void start_closing_period();
  void notify();
  boost::asio::awaitable<void> wait_for_change();

  Stream* find_stream(StreamId id);
  Stream& peer_stream(StreamId id);
  bool is_peer_stream(StreamId id) const noexcept;
  bool is_retired_peer_stream(StreamId id) const noexcept;
  // A bidirectional stream the server opened on a client: nothing here would
  // ever read or answer it.
  bool refuses_peer_stream(StreamId id) const noexcept;
  void return_credit(StreamId id, std::size_t bytes);
  void retire_if_done(StreamId id);
  Result<Ok> stream_failure(StreamId id, const Stream* stream) const;
  std::uint64_t unacknowledged_bytes() const noexcept;
  static const ngtcp2_callbacks& callbacks(bool server);

  Executor executor_;
  std::shared_ptr<Socket> socket_;
  Endpoint local_;
  Endpoint remote_;
  bool is_server_ = false;
  ServerHooks hooks_;
  std::string alpn_;
  TransportSettings settings_;

  // Declared in teardown order, last first: the ngtcp2 connection goes before
  // the TLS session, which goes before the name and credentials it points to.
  std::shared_ptr<const TlsCredentials> credentials_;
  std::unique_ptr<PeerName> peer_name_;
  ngtcp2_crypto_conn_ref conn_ref_{};
  TlsSession tls_;
  struct ConnDelete {
    void operator()(ngtcp2_conn* conn) const noexcept { ngtcp2_conn_del(conn); }
  };
  std::unique_ptr<ngtcp2_conn, ConnDelete> conn_;

  Phase phase_ = Phase::Handshaking;
  std::optional<std::string> error_;
  std::optional<std::string> callback_error_;  // why one of our callbacks failed
  std::optional<ConnectionClose> peer_close_;
  std::vector<std::uint8_t> source_cid_;
  std::vector<std::uint8_t> close_packet_;

  std::map<StreamId, Stream> streams_;
  StreamId next_peer_uni_ = 0;
  StreamId next_peer_bidi_ = 0;

  boost::asio::steady_timer expiry_timer_;
  std::uint64_t expiry_generation_ = 0;
  ngtcp2_tstamp armed_expiry_ = UINT64_MAX;  // of the wait outstanding; MAX: none
  bool answer_due_ = false;                  // datagrams taken, not yet answered
  bool close_due_ = false;                   // closing: the peer spoke, repeat our close
  bool random_failed_ = false;               // set by ngtcp2's rand callback
  boost::asio::steady_timer change_notifier_;
  boost::asio::steady_timer closing_timer_;
  std::vector<std::uint8_t> blocked_packet_;  // waits for the socket to drain
  bool flush_scheduled_ = false;
  bool in_flush_ = false;
  std::vector<StreamId> retire_after_flush_;
  bool abandoned_ = false;
};

}  // namespace scanner::quic

namespace scanner::quic {

// Releases a stream however the code that holds it leaves: one message per
// stream means one lease per message.
class StreamLease {
 public:
  StreamLease(Connection& connection, StreamId id) noexcept : connection_(&connection), id_(id) {}
  StreamLease(const StreamLease&) = delete;
  StreamLease& operator=(const StreamLease&) = delete;
  ~StreamLease() { connection_->release_stream(id_); }

  StreamId id() const noexcept { return id_; }

 private:
  Connection* connection_;
  StreamId id_;
};

}  // namespace scanner::quic
