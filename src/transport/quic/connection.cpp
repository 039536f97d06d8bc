#include "transport/quic/connection.hpp"

#include <gnutls/crypto.h>

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "transport/quic/clock.hpp"

namespace scanner::quic {
namespace {

namespace asio = boost::asio;

// Long enough for any packet ngtcp2 builds with the default path MTU limit.
constexpr std::size_t MAX_PACKET = 1452;
constexpr std::size_t CID_LENGTH = 18;

ngtcp2_path path_of(Connection::Endpoint& local, Connection::Endpoint& remote) {
  return ngtcp2_path{{local.data(), static_cast<ngtcp2_socklen>(local.size())},
                     {remote.data(), static_cast<ngtcp2_socklen>(remote.size())},
                     nullptr};
}

constexpr std::string_view RANDOM_FAILURE = "QUIC: the random source failed";

// A connection ID no one can guess, or nothing when the random source fails.
std::optional<ngtcp2_cid> random_cid() {
  ngtcp2_cid cid{};
  cid.datalen = CID_LENGTH;
  if (gnutls_rnd(GNUTLS_RND_RANDOM, cid.data, cid.datalen) != 0) {
    return std::nullopt;
  }
  return cid;
}

std::string describe_alert(std::uint8_t alert) {
  const char* name = gnutls_alert_get_name(static_cast<gnutls_alert_description_t>(alert));
  return "TLS handshake failed: alert " + std::to_string(alert) +
         (name != nullptr ? std::string(" (") + name + ")" : std::string());
}

}  // namespace

Connection::Connection(Token, Executor executor)
    : executor_(executor),
      conn_ref_{[](ngtcp2_crypto_conn_ref* ref) {
                  return static_cast<Connection*>(ref->user_data)->conn_.get();
                },
                this},
      expiry_timer_(executor),
      change_notifier_(executor, std::chrono::steady_clock::time_point::max()),
      closing_timer_(executor) {}

Connection::~Connection() = default;

Result<std::shared_ptr<Connection>> Connection::connect(Executor executor, ClientParams params) {
  auto connection = std::make_shared<Connection>(Token{}, executor);
  if (auto started = connection->start_client(std::move(params)); !started) {
    return Unexpected(started.error());
  }
  connection->flush();
  return connection;
}

Result<std::shared_ptr<Connection>> Connection::accept(Executor executor, ServerParams params,
                                                       const ngtcp2_pkt_hd& header) {
  auto connection = std::make_shared<Connection>(Token{}, executor);
  if (auto started = connection->start_server(std::move(params), header); !started) {
    return Unexpected(started.error());
  }
  return connection;
}

void Connection::fill_settings(ngtcp2_settings& settings, ngtcp2_transport_params& params,
                               const TransportSettings& wanted) const {
  ngtcp2_settings_default(&settings);
  settings.initial_ts = timestamp_now();
  settings.initial_rtt = to_duration(wanted.initial_rtt);
  settings.handshake_timeout = to_duration(wanted.handshake_timeout);
  // Fixed windows: no auto-tuning beyond the configured sizes.
  settings.max_window = 0;
  settings.max_stream_window = 0;
  // Lets the rand callback report a failure to this connection.
  settings.rand_ctx.native_handle = const_cast<Connection*>(this);

  ngtcp2_transport_params_default(&params);
  params.initial_max_streams_uni = wanted.max_peer_streams_uni;
  params.initial_max_streams_bidi = wanted.max_peer_streams_bidi;
  params.initial_max_stream_data_bidi_local = wanted.stream_receive_window;
  params.initial_max_stream_data_bidi_remote = wanted.stream_receive_window;
  params.initial_max_stream_data_uni = wanted.stream_receive_window;
  params.initial_max_data = NGTCP2_MAX_VARINT;
  params.max_idle_timeout = to_duration(wanted.idle_timeout);
}

Result<Ok> Connection::start_client(ClientParams params) {
  socket_ = std::move(params.socket);
  local_ = params.local;
  remote_ = params.remote;
  credentials_ = std::move(params.credentials);
  alpn_ = std::move(params.alpn);
  settings_ = params.settings;
  peer_name_ = std::make_unique<PeerName>(std::move(params.server_name));
  next_peer_bidi_ = 1;  // server-initiated ids
  next_peer_uni_ = 3;

  const auto destination = random_cid();
  const auto source = random_cid();
  if (!destination || !source) {
    return Unexpected(std::string(RANDOM_FAILURE));
  }
  source_cid_.assign(source->data, source->data + source->datalen);
  ngtcp2_settings settings;
  ngtcp2_transport_params transport;
  fill_settings(settings, transport, settings_);
  const ngtcp2_path path = path_of(local_, remote_);

  ngtcp2_conn* raw = nullptr;
  if (int rv = ngtcp2_conn_client_new(&raw, &*destination, &*source, &path, NGTCP2_PROTO_VER_V1,
                                      &callbacks(false), &settings, &transport, nullptr, this);
      rv != 0) {
    return Unexpected("QUIC connection: " + describe_library_error(rv));
  }
  conn_.reset(raw);
  if (random_failed_) {
    return Unexpected(std::string(RANDOM_FAILURE));
  }
  return attach_tls(make_client_session(*credentials_, alpn_, *peer_name_, &conn_ref_));
}

Result<Ok> Connection::start_server(ServerParams params, const ngtcp2_pkt_hd& header) {
  socket_ = std::move(params.socket);
  local_ = params.local;
  remote_ = params.remote;
  credentials_ = std::move(params.credentials);
  alpn_ = std::move(params.alpn);
  settings_ = params.settings;
  hooks_ = std::move(params.hooks);
  is_server_ = true;
  next_peer_bidi_ = 0;  // client-initiated ids
  next_peer_uni_ = 2;

  const auto source = random_cid();
  if (!source) {
    return Unexpected(std::string(RANDOM_FAILURE));
  }
  source_cid_.assign(source->data, source->data + source->datalen);
  ngtcp2_settings settings;
  ngtcp2_transport_params transport;
  fill_settings(settings, transport, settings_);
  // Without these ngtcp2 asserts: the client checks that we echo its first DCID.
  transport.original_dcid = header.dcid;
  transport.original_dcid_present = 1;
  transport.stateless_reset_token_present = 1;
  if (ngtcp2_crypto_generate_stateless_reset_token(transport.stateless_reset_token,
                                                   hooks_.reset_secret.data(),
                                                   hooks_.reset_secret.size(), &*source) != 0) {
    return Unexpected(std::string("QUIC connection: cannot make a stateless reset token"));
  }
  const ngtcp2_path path = path_of(local_, remote_);

  ngtcp2_conn* raw = nullptr;
  if (int rv = ngtcp2_conn_server_new(&raw, &header.scid, &*source, &path, header.version,
                                      &callbacks(true), &settings, &transport, nullptr, this);
      rv != 0) {
    return Unexpected("QUIC connection: " + describe_library_error(rv));
  }
  conn_.reset(raw);
  if (random_failed_) {
    return Unexpected(std::string(RANDOM_FAILURE));
  }
  if (auto attached = attach_tls(make_server_session(*credentials_, alpn_, &conn_ref_));
      !attached) {
    return attached;
  }
  hooks_.add_connection_id(*this, source_cid_);
  return Ok{};
}

Result<Ok> Connection::attach_tls(Expected<TlsSession, std::string> session) {
  if (!session) {
    return Unexpected(session.error());
  }
  tls_ = std::move(*session);
  ngtcp2_conn_set_tls_native_handle(conn_.get(), tls_.get());
  socket_->non_blocking(true);
  return Ok{};
}

void Connection::take(std::span<const std::uint8_t> datagram, const Endpoint& sender) {
  if (abandoned_ || !conn_) {
    return;
  }
  if (phase_ == Phase::Closing) {
    // The peer has not seen our close yet: repeat it once the burst is read,
    // and only for the peer itself, so that nobody else can make us send.
    close_due_ = close_due_ || sender == remote_;
    return;
  }
  if (phase_ != Phase::Handshaking && phase_ != Phase::Established) {
    return;
  }
  if (sender != remote_) {
    return;  // not our peer; we do not follow migrations
  }
  const ngtcp2_path path = path_of(local_, remote_);
  const ngtcp2_pkt_info info{};
  const int rv = ngtcp2_conn_read_pkt(conn_.get(), &path, &info, datagram.data(), datagram.size(),
                                      timestamp_now());
  if (random_source_failed()) {
    return;
  }
  if (rv != 0) {
    handle_library_error(rv);
    return;
  }
  answer_due_ = true;
}

void Connection::answer() {
  if (std::exchange(close_due_, false) && phase_ == Phase::Closing && !close_packet_.empty()) {
    send_packet(close_packet_);
  }
  if (!std::exchange(answer_due_, false)) {
    return;
  }
  notify();
  flush();
}

void Connection::receive(std::span<const std::uint8_t> datagram, const Endpoint& sender) {
  take(datagram, sender);
  answer();
}

void Connection::schedule_flush() {
  if (flush_scheduled_) {
    return;
  }
  flush_scheduled_ = true;
  asio::post(executor_, [self = shared_from_this()] {
    self->flush_scheduled_ = false;
    self->flush();
  });
}

void Connection::flush() {
  if (abandoned_ || !conn_ || !blocked_packet_.empty() ||
      (phase_ != Phase::Handshaking && phase_ != Phase::Established)) {
    return;
  }
  std::array<std::uint8_t, MAX_PACKET> packet;
  ngtcp2_path_storage storage;
  ngtcp2_path_storage_zero(&storage);
  ngtcp2_pkt_info info{};
  const ngtcp2_tstamp now = timestamp_now();

  std::vector<StreamId> pending;
  for (const auto& [id, stream] : streams_) {
    if (stream.sending.has_work()) {
      pending.push_back(id);
    }
  }
  std::size_t next = 0;
  in_flush_ = true;
  for (;;) {
    Stream* stream = nullptr;
    while (next < pending.size()) {
      stream = find_stream(pending[next]);
      if (stream != nullptr && stream->sending.has_work()) {
        break;
      }
      stream = nullptr;
      ++next;
    }
    StreamId stream_id = -1;
    ngtcp2_vec data{};
    std::size_t data_count = 0;
    std::uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_MORE;
    if (stream != nullptr) {
      stream_id = pending[next];
      const auto unsent = stream->sending.unsent();
      data = {const_cast<std::uint8_t*>(unsent.data()), unsent.size()};
      data_count = unsent.empty() ? 0 : 1;
      if (stream->sending.fin_pending() && unsent.size() == stream->sending.unsent_size()) {
        flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
      }
    }
    ngtcp2_ssize accepted = -1;
    const ngtcp2_ssize written =
        ngtcp2_conn_writev_stream(conn_.get(), &storage.path, &info, packet.data(), packet.size(),
                                  &accepted, flags, stream_id, &data, data_count, now);
    if (random_failed_) {
      in_flush_ = false;
      random_source_failed();  // the packet is not sent
      return;
    }
    if (stream != nullptr && accepted >= 0) {
      stream->sending.mark_sent(static_cast<std::size_t>(accepted));
      if ((flags & NGTCP2_WRITE_STREAM_FLAG_FIN) != 0 && stream->sending.unsent_size() == 0) {
        stream->sending.mark_fin_sent();
      }
    }
    if (written == NGTCP2_ERR_WRITE_MORE) {
      continue;
    }
    if (written == NGTCP2_ERR_STREAM_DATA_BLOCKED) {
      ++next;  // flow control: wait for the peer's MAX_STREAM_DATA
      continue;
    }
    if (written == NGTCP2_ERR_STREAM_SHUT_WR || written == NGTCP2_ERR_STREAM_NOT_FOUND) {
      if (stream != nullptr) {
        stream->sending.abandon();  // the peer stopped the stream: nothing more to send
      }
      ++next;
      continue;
    }
    if (written < 0) {
      in_flush_ = false;
      handle_library_error(static_cast<int>(written));
      return;
    }
    if (written == 0 || !send_packet({packet.data(), static_cast<std::size_t>(written)})) {
      break;
    }
  }
  ngtcp2_conn_update_pkt_tx_time(conn_.get(), now);
  in_flush_ = false;
  for (auto id : std::exchange(retire_after_flush_, {})) {
    retire_if_done(id);
  }
  arm_expiry_timer();
}

bool Connection::send_packet(std::span<const std::uint8_t> packet) {
  boost::system::error_code ec;
  socket_->send_to(asio::buffer(packet.data(), packet.size()), remote_, 0, ec);
  if (ec == asio::error::would_block || ec == asio::error::try_again) {
    blocked_packet_.assign(packet.begin(), packet.end());
    wait_until_writable();
    return false;
  }
  // Any other failure is a lost datagram, which QUIC recovers from.
  return true;
}

void Connection::wait_until_writable() {
  socket_->async_wait(Socket::wait_write,
                      [self = shared_from_this()](boost::system::error_code ec) {
                        if (ec || self->abandoned_) {
                          return;
                        }
                        auto packet = std::exchange(self->blocked_packet_, {});
                        if (self->send_packet(packet)) {
                          self->flush();
                        }
                      });
}

void Connection::arm_expiry_timer() {
  if (abandoned_ || !conn_) {
    return;
  }
  // ngtcp2 moves its expiry after nearly every packet, and each re-arming of
  // the timer is a system call, too dear to make per packet (bench/README.md
  // has the figures). A wait that falls due no later than the new expiry is kept;
  // when it fires early it only arms again for the expiry then current.
  const ngtcp2_tstamp expiry = ngtcp2_conn_get_expiry(conn_.get());
  if (expiry >= armed_expiry_) {
    return;
  }
  armed_expiry_ = expiry;
  const std::uint64_t generation = ++expiry_generation_;
  expiry_timer_.expires_at(to_time_point(expiry));
  expiry_timer_.async_wait([self = shared_from_this(), generation](boost::system::error_code ec) {
    // A completion queued before the timer was re-armed is stale.
    if (ec || generation != self->expiry_generation_ || self->abandoned_) {
      return;
    }
    self->armed_expiry_ = UINT64_MAX;
    if (ngtcp2_conn_get_expiry(self->conn_.get()) > timestamp_now()) {
      self->arm_expiry_timer();
      return;
    }
    self->on_expiry();
  });
}

void Connection::on_expiry() {
  if (phase_ != Phase::Handshaking && phase_ != Phase::Established) {
    return;
  }
  const int rv = ngtcp2_conn_handle_expiry(conn_.get(), timestamp_now());
  if (random_source_failed()) {
    return;
  }
  if (rv != 0) {
    handle_library_error(rv);
    return;
  }
  flush();
}

void Connection::handle_library_error(int code) {
  switch (code) {
    case NGTCP2_ERR_DRAINING:
      // The peer closed; answer nothing and wait out its packets in flight.
      peer_close_ = ConnectionClose::from(*ngtcp2_conn_get_ccerr(conn_.get()));
      end("connection closed by peer: " + peer_close_->describe(), Phase::Draining);
      return;
    case NGTCP2_ERR_CLOSING:
      return;
    case NGTCP2_ERR_IDLE_CLOSE:
      end("connection timed out: the peer was silent for the idle timeout", Phase::Gone);
      return;
    case NGTCP2_ERR_HANDSHAKE_TIMEOUT:
      end("handshake timed out", Phase::Gone);
      return;
    case NGTCP2_ERR_DROP_CONN:
      end("connection dropped", Phase::Gone);
      return;
    case NGTCP2_ERR_CRYPTO: {
      const std::uint8_t alert = ngtcp2_conn_get_tls_alert(conn_.get());
      ngtcp2_ccerr error;
      ngtcp2_ccerr_default(&error);
      ngtcp2_ccerr_set_tls_alert(&error, alert, nullptr, 0);
      send_connection_close(error);
      end(describe_alert(alert), Phase::Closing);
      return;
    }
    default: {
      ngtcp2_ccerr error;
      ngtcp2_ccerr_default(&error);
      ngtcp2_ccerr_set_liberr(&error, code, nullptr, 0);
      send_connection_close(error);
      std::string reason = callback_error_.value_or("QUIC: " + describe_library_error(code));
      end(std::move(reason), Phase::Closing);
      return;
    }
  }
}

void Connection::send_connection_close(const ngtcp2_ccerr& error) {
  std::array<std::uint8_t, MAX_PACKET> packet;
  ngtcp2_path_storage storage;
  ngtcp2_path_storage_zero(&storage);
  ngtcp2_pkt_info info{};
  const ngtcp2_ssize written = ngtcp2_conn_write_connection_close(
      conn_.get(), &storage.path, &info, packet.data(), packet.size(), &error, timestamp_now());
  if (written > 0 && !random_failed_) {
    close_packet_.assign(packet.data(), packet.data() + written);
    send_packet(close_packet_);
  }
}

void Connection::close(std::uint64_t application_code, std::string_view reason) {
  if (abandoned_ || !conn_ || error_) {
    return;
  }
  ngtcp2_ccerr error;
  ngtcp2_ccerr_default(&error);
  ngtcp2_ccerr_set_application_error(&error, application_code,
                                     reinterpret_cast<const std::uint8_t*>(reason.data()),
                                     reason.size());
  send_connection_close(error);
  end("connection closed locally: " + std::string(reason), Phase::Closing);
}

bool Connection::random_source_failed() {
  if (!random_failed_) {
    return false;
  }
  end(std::string(RANDOM_FAILURE), Phase::Gone);
  return true;
}

void Connection::end(std::string reason, Phase phase) {
  if (error_) {
    return;
  }
  error_ = std::move(reason);
  phase_ = phase;
  expiry_timer_.cancel();
  armed_expiry_ = UINT64_MAX;
  notify();
  if (phase == Phase::Gone) {
    if (hooks_.finished) {
      asio::post(executor_, [self = shared_from_this()] { self->hooks_.finished(*self); });
    }
    return;
  }
  start_closing_period();
}

void Connection::start_closing_period() {
  // Three probe timeouts, as RFC 9000 §10.2 asks, so late packets still find us.
  closing_timer_.expires_after(std::chrono::nanoseconds(3 * ngtcp2_conn_get_pto(conn_.get())));
  closing_timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
    if (ec || self->abandoned_) {
      return;
    }
    self->phase_ = Phase::Gone;
    if (self->hooks_.finished) {
      self->hooks_.finished(*self);
    }
  });
}

void Connection::abandon() {
  abandoned_ = true;
  if (!error_) {
    error_ = "connection abandoned";
  }
  phase_ = Phase::Gone;
  expiry_timer_.cancel();
  closing_timer_.cancel();
  notify();
}

void Connection::notify() {
  change_notifier_.cancel();
}

asio::awaitable<void> Connection::wait_for_change() {
  co_await change_notifier_.async_wait(asio::as_tuple(asio::use_awaitable));
}

}  // namespace scanner::quic
