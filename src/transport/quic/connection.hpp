#pragma once
// One QUIC connection: an ngtcp2 connection driven from an Asio UDP socket and
// a timer, with awaitable stream operations. Each role's start-up (client_role.*
// and the server's library) makes the ngtcp2 connection and its TLS session
// and hands them over; from then on both roles run the same code.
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
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"
#include "transport/quic/connection_close.hpp"
#include "transport/quic/connection_role.hpp"
#include "transport/quic/expiry_timer.hpp"
#include "transport/quic/outgoing_batch.hpp"
#include "transport/quic/stream_table.hpp"
#include "transport/quic/tls_session.hpp"
#include "transport/quic/transport_settings.hpp"

namespace scanner::quic {

template <class T>
using Result = Expected<T, std::string>;

// Why a connection ends, or never starts, when GnuTLS cannot give random bytes.
inline constexpr std::string_view RANDOM_FAILURE = "QUIC: the random source failed";

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  using Executor = boost::asio::any_io_executor;
  using Socket = boost::asio::ip::udp::socket;
  using Endpoint = boost::asio::ip::udp::endpoint;

  // What a role's start-up hands a new connection.
  struct Setup {
    std::shared_ptr<Socket> socket;  // bound to `local`, non-blocking
    Endpoint local;
    Endpoint remote;
    TransportSettings settings;
    bool server = false;
    std::unique_ptr<ConnectionRole> role;
  };

  // Lives in a shared_ptr: its handlers keep it alive.
  Connection(Executor executor, Setup setup);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // For a role's start-up, in this order: the settings and callbacks to make
  // the ngtcp2 connection with (this object as its user data), adopt() it,
  // make the TLS session around conn_ref(), attach_tls() it.
  void library_settings(ngtcp2_settings& settings, ngtcp2_transport_params& params) const;
  // The callbacks both roles share; the role adds its own.
  static ngtcp2_callbacks library_callbacks();
  // The path the ngtcp2 connection is for (it copies it).
  ngtcp2_path path() noexcept;
  Result<Ok> adopt(ngtcp2_conn* conn);
  ngtcp2_crypto_conn_ref* conn_ref() noexcept { return &conn_ref_; }
  void attach_tls(TlsSession session);

  // Feeds one datagram from the socket to the connection. Read a burst of
  // them, then send_pending() once: one acknowledgement and one wake-up of
  // the waiting streams for the whole burst.
  void receive_datagram(std::span<const std::uint8_t> datagram, const Endpoint& sender);
  // Sends whatever the datagrams received call for.
  void send_pending();
  // Sends the first flight of a client, or anything else ngtcp2 has queued.
  void write_packets();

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
  const Executor& executor() const noexcept { return executor_; }
  gnutls_session_t tls_session() const noexcept { return tls_.get(); }

  // Streams the connection still keeps a record of, open or awaiting retirement.
  std::size_t stream_records() const noexcept { return streams_.size(); }
  // How many more streams of ours, in that direction, the peer allows now.
  std::uint64_t streams_left(StreamDirection direction) const noexcept;

 private:
  enum class Phase { Handshaking, Established, Closing, Draining, Gone };

  // What ngtcp2's callbacks report (connection_callbacks.cpp). They only
  // record facts; sending happens after ngtcp2 returns.
  int on_new_connection_id(ngtcp2_cid& cid, std::uint8_t* token, std::size_t length);
  int on_handshake_completed();
  int on_stream_open(StreamId id);
  void after_stream_change(bool credited);

  // Sends one packet of its own, dropping whatever waits unsent (a close).
  void send_packet(std::span<const std::uint8_t> packet);
  // Sends the packets written so far; false when the socket's buffer is full
  // and they wait for it to drain (writing resumes then).
  bool send_outgoing();
  void schedule_write();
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
  Result<Ok> stream_failure(StreamId id, const Stream* stream) const;

  Executor executor_;
  std::shared_ptr<Socket> socket_;
  Endpoint local_;
  Endpoint remote_;
  TransportSettings settings_;

  // Declared in teardown order, last first: the ngtcp2 connection goes before
  // the TLS session, which goes before the role that holds the credentials
  // and names it points to.
  std::unique_ptr<ConnectionRole> role_;
  ngtcp2_crypto_conn_ref conn_ref_{};
  TlsSession tls_;
  struct ConnDelete {
    void operator()(ngtcp2_conn* conn) const noexcept { ngtcp2_conn_del(conn); }
  };
  std::unique_ptr<ngtcp2_conn, ConnDelete> conn_;

  StreamTable streams_;
  ExpiryTimer expiry_timer_;
  // Wakes the coroutines waiting for a change: its wait never expires, and
  // cancelling it completes every wait.
  boost::asio::steady_timer change_notifier_;

  Phase phase_ = Phase::Handshaking;
  std::optional<std::string> error_;
  std::optional<std::string> callback_error_;  // why one of our callbacks failed
  std::exception_ptr callback_exception_;      // what one of our callbacks threw
  std::optional<ConnectionClose> peer_close_;
  std::vector<std::uint8_t> close_packet_;
  boost::asio::steady_timer closing_timer_;

  bool send_due_ = false;          // datagrams received, not yet answered
  bool close_due_ = false;         // closing: the peer spoke, repeat our close
  bool random_failed_ = false;     // set by ngtcp2's rand callback
  OutgoingBatch outgoing_;         // packets written, not yet sent
  bool waiting_writable_ = false;  // for the socket's buffer to drain
  bool write_scheduled_ = false;
  bool in_due_expiry_ = false;  // handling an expiry found due when arming
  bool abandoned_ = false;
};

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
