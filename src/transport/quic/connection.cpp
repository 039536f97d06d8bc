#include "transport/quic/connection.hpp"

#include <algorithm>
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

}  // namespace

Connection::Connection(Executor executor, Setup setup)
    : executor_(executor),
      socket_(std::move(setup.socket)),
      local_(setup.local),
      remote_(setup.remote),
      settings_(setup.settings),
      role_(std::move(setup.role)),
      conn_ref_{[](ngtcp2_crypto_conn_ref* ref) {
                  return static_cast<Connection*>(ref->user_data)->conn_.get();
                },
                this},
      // A quarter of the limit: few MAX_STREAMS, and most of the limit open.
      streams_(
          setup.server,
          std::min(setup.settings.max_peer_streams_uni, setup.settings.max_peer_streams_bidi) / 4),
      expiry_timer_(executor),
      change_notifier_(executor, std::chrono::steady_clock::time_point::max()),
      closing_timer_(executor),
      outgoing_(MAX_PACKET) {}

Connection::~Connection() = default;

void Connection::library_settings(ngtcp2_settings& settings,
                                  ngtcp2_transport_params& params) const {
  ngtcp2_settings_default(&settings);
  // Must come from the same clock as the later timestamps, or ngtcp2's deadlines would be
  // meaningless.
  settings.initial_ts = timestamp_now();
  settings.initial_rtt = to_duration(settings_.initial_rtt);
  settings.handshake_timeout = to_duration(settings_.handshake_timeout);
  // Fixed windows: no auto-tuning beyond the configured sizes.
  settings.max_window = 0;
  settings.max_stream_window = 0;
  // Lets the rand callback report a failure to this connection.
  settings.rand_ctx.native_handle = const_cast<Connection*>(this);

  ngtcp2_transport_params_default(&params);
  params.initial_max_streams_uni = settings_.max_peer_streams_uni;
  params.initial_max_streams_bidi = settings_.max_peer_streams_bidi;
  params.initial_max_stream_data_bidi_local = settings_.stream_receive_window;
  params.initial_max_stream_data_bidi_remote = settings_.stream_receive_window;
  params.initial_max_stream_data_uni = settings_.stream_receive_window;
  // The largest value the protocol can carry (2^62 - 1), so the peer is held back by the stream
  // windows and stream counts instead.
  params.initial_max_data = NGTCP2_MAX_VARINT;
  params.max_idle_timeout = to_duration(settings_.idle_timeout);
}

ngtcp2_path Connection::path() noexcept {
  return ngtcp2_path{{local_.data(), static_cast<ngtcp2_socklen>(local_.size())},
                     {remote_.data(), static_cast<ngtcp2_socklen>(remote_.size())},
                     nullptr};
}

// Takes ownership first, so `conn` is freed with this object even on failure. The rand callback
// may already have run while the ngtcp2 connection was being made; that failure surfaces here.
Result<Ok> Connection::adopt(ngtcp2_conn* conn) {
  conn_.reset(conn);
  streams_.attach(conn);
  if (random_failed_) {
    return Unexpected(std::string(RANDOM_FAILURE));
  }
  return Ok{};
}

void Connection::attach_tls(TlsSession session) {
  tls_ = std::move(session);
  ngtcp2_conn_set_tls_native_handle(conn_.get(), tls_.get());
}

void Connection::receive_datagram(std::span<const std::uint8_t> datagram, const Endpoint& sender) {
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
  const ngtcp2_path path = this->path();
  const ngtcp2_pkt_info info{};
  const int rv = ngtcp2_conn_read_pkt(conn_.get(), &path, &info, datagram.data(), datagram.size(),
                                      timestamp_now());
  // Checked before rv: the rand callback cannot make the read fail, so a read that returns 0 may
  // still have used bad bytes.
  if (random_source_failed()) {
    return;
  }
  if (rv != 0) {
    handle_library_error(rv);
    return;
  }
  send_due_ = true;
}

void Connection::send_pending() {
  if (std::exchange(close_due_, false) && phase_ == Phase::Closing && !close_packet_.empty()) {
    send_packet(close_packet_);
  }
  if (!std::exchange(send_due_, false)) {
    return;
  }
  notify();
  write_packets();
}

// Posts the write because ngtcp2's callbacks get here through after_stream_change() and must not
// re-enter ngtcp2. Requests made before the handler runs share one pass; clearing the flag first
// lets that pass request another.
void Connection::schedule_write() {
  if (write_scheduled_) {
    return;
  }
  write_scheduled_ = true;
  asio::post(executor_, [self = shared_from_this()] {
    self->write_scheduled_ = false;
    self->write_packets();
  });
}

// Walks a snapshot of stream ids, looking each one up again in case it is gone by its turn. Once
// no stream has work, id -1 lets ngtcp2 finish the open packet and write its own frames until it
// returns 0.
void Connection::write_packets() {
  if (abandoned_ || !conn_ || waiting_writable_ ||
      (phase_ != Phase::Handshaking && phase_ != Phase::Established)) {
    return;
  }
  ngtcp2_path_storage storage;
  ngtcp2_path_storage_zero(&storage);
  ngtcp2_pkt_info info{};
  const ngtcp2_tstamp now = timestamp_now();

  const std::vector<StreamId> pending = streams_.with_pending_sends();
  std::size_t next = 0;
  streams_.begin_walk();
  for (;;) {
    Stream* stream = nullptr;
    while (next < pending.size()) {
      stream = streams_.find(pending[next]);
      if (stream != nullptr && stream->sending.has_work()) {
        break;
      }
      stream = nullptr;
      ++next;
    }
    StreamId stream_id = -1;
    ngtcp2_vec data{};
    std::size_t data_count = 0;
    // MORE keeps the packet open for further stream data: ngtcp2 answers WRITE_MORE, and the next
    // call must offer the same, still uncommitted room.
    std::uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_MORE;
    if (stream != nullptr) {
      stream_id = pending[next];
      const auto unsent = stream->sending.unsent();
      data = {const_cast<std::uint8_t*>(unsent.data()), unsent.size()};
      data_count = unsent.empty() ? 0 : 1;
      // unsent() may be just the first piece of what is queued: with 3000 bytes queued and a piece
      // of 1000, a FIN now would cut off 2000 bytes.
      if (stream->sending.fin_pending() && unsent.size() == stream->sending.unsent_size()) {
        flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
      }
    }
    if (!outgoing_.has_room() && !send_outgoing()) {
      break;
    }
    const std::span<std::uint8_t> packet = outgoing_.room();
    ngtcp2_ssize accepted = -1;
    const ngtcp2_ssize written =
        ngtcp2_conn_writev_stream(conn_.get(), &storage.path, &info, packet.data(), packet.size(),
                                  &accepted, flags, stream_id, &data, data_count, now);
    if (random_failed_) {
      streams_.end_walk();
      random_source_failed();  // the packet is not sent
      return;
    }
    // -1 means no stream frame went in, while 0 can be a frame with the FIN alone. If 1000 bytes
    // are offered with FIN and 600 accepted, 400 remain and the FIN stays pending.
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
      streams_.end_walk();
      handle_library_error(static_cast<int>(written));
      return;
    }
    if (written == 0) {
      break;
    }
    outgoing_.commit(static_cast<std::size_t>(written));
  }
  send_outgoing();
  // Tells the pacer when this pass sent; it must come before the timer is armed, since pacing can
  // set the next expiry.
  ngtcp2_conn_update_pkt_tx_time(conn_.get(), now);
  if (streams_.end_walk()) {
    schedule_write();
  }
  arm_expiry_timer();
}

void Connection::send_packet(std::span<const std::uint8_t> packet) {
  // Whatever waits unsent is given up: this packet ends the connection.
  outgoing_.clear();
  const std::span<std::uint8_t> room = outgoing_.room();
  const std::size_t size = std::min(packet.size(), room.size());
  std::copy_n(packet.begin(), size, room.begin());
  outgoing_.commit(size);
  send_outgoing();
}

bool Connection::send_outgoing() {
  if (waiting_writable_) {
    return false;
  }
  if (outgoing_.send(*socket_, remote_) == OutgoingBatch::Outcome::Sent) {
    return true;
  }
  // While set, no second wait starts and write_packets() stays out. The handler clears it first,
  // or its own send_outgoing() would return at once; a close packet queued meanwhile leaves from
  // there too.
  waiting_writable_ = true;
  socket_->async_wait(Socket::wait_write,
                      [self = shared_from_this()](boost::system::error_code ec) {
                        self->waiting_writable_ = false;
                        if (ec || self->abandoned_) {
                          return;
                        }
                        if (self->send_outgoing()) {
                          self->write_packets();
                        }
                      });
  return false;
}

void Connection::arm_expiry_timer() {
  if (abandoned_ || !conn_) {
    return;
  }
  const ngtcp2_tstamp expiry = ngtcp2_conn_get_expiry(conn_.get());
  // Often due already (the pacer's next send time, set by a pass that sent
  // a small packet, passes within that pass): handle it now, once, instead
  // of through a timer's round trip.
  if (expiry <= timestamp_now() && !in_due_expiry_) {
    // on_expiry() normally ends in write_packets(), which arms again. The flag sends that nested
    // call to the timer, so an expiry that is still due cannot recurse without end.
    in_due_expiry_ = true;
    on_expiry();
    in_due_expiry_ = false;
    return;
  }
  expiry_timer_.arm(expiry, [self = shared_from_this()] {
    if (self->abandoned_) {
      return;
    }
    if (ngtcp2_conn_get_expiry(self->conn_.get()) > timestamp_now()) {
      self->arm_expiry_timer();  // the expiry moved later while we waited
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
  write_packets();
}

void Connection::notify() {
  change_notifier_.cancel();
}

// A cancel completes just the waits already pending and is not remembered, so callers must test
// their condition before waiting and again afterwards. as_tuple turns the cancellation error into
// a value instead of an exception.
asio::awaitable<void> Connection::wait_for_change() {
  co_await change_notifier_.async_wait(asio::as_tuple(asio::use_awaitable));
}

}  // namespace scanner::quic
