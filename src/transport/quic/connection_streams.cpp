// The application's side of the streams: open, accept, write, read, release.
#include <algorithm>
#include <boost/asio/use_awaitable.hpp>

#include "transport/quic/connection.hpp"

namespace scanner::quic {
namespace {

namespace asio = boost::asio;

bool is_unidirectional(StreamId id) noexcept {
  return (id & 0x2) != 0;
}

}  // namespace

Connection::Stream* Connection::find_stream(StreamId id) {
  auto it = streams_.find(id);
  return it == streams_.end() ? nullptr : &it->second;
}

bool Connection::is_peer_stream(StreamId id) const noexcept {
  const bool client_initiated = (id & 0x1) == 0;
  return is_server_ == client_initiated;
}

bool Connection::is_retired_peer_stream(StreamId id) const noexcept {
  const StreamId next = is_unidirectional(id) ? next_peer_uni_ : next_peer_bidi_;
  return is_peer_stream(id) && id < next && !streams_.contains(id);
}

bool Connection::refuses_peer_stream(StreamId id) const noexcept {
  return !is_server_ && is_peer_stream(id) && !is_unidirectional(id);
}

Connection::Stream& Connection::peer_stream(StreamId id) {
  auto [it, inserted] = streams_.try_emplace(id);
  if (inserted) {
    it->second.peer_opened = true;
  }
  return it->second;
}

void Connection::return_credit(StreamId id, std::size_t bytes) {
  if (!conn_ || bytes == 0) {
    return;
  }
  // Consumed (or discarded) bytes open the window again; without this a
  // message longer than the window would stall.
  ngtcp2_conn_extend_max_stream_offset(conn_.get(), id, bytes);
  ngtcp2_conn_extend_max_offset(conn_.get(), bytes);
  schedule_flush();
}

void Connection::retire_if_done(StreamId id) {
  auto it = streams_.find(id);
  if (it == streams_.end() || !it->second.released) {
    return;
  }
  const Stream& stream = it->second;
  // ngtcp2 1.11 never closes a peer's unidirectional stream whose first frame
  // was RESET_STREAM, so a reset counts as closed there; otherwise the peer
  // would run out of streams after 100 such resets.
  const bool done = stream.closed ||
                    (stream.peer_opened && is_unidirectional(id) && stream.reset_code.has_value());
  if (!done) {
    return;
  }
  if (in_flush_) {
    retire_after_flush_.push_back(id);  // flush() still points into the table
    return;
  }
  // The peer gets the slot back only once we are done with the stream, which
  // bounds what it can make us buffer to its stream limit times the window.
  if (stream.peer_opened && conn_ && is_open()) {
    if (is_unidirectional(id)) {
      ngtcp2_conn_extend_max_streams_uni(conn_.get(), 1);
    } else {
      ngtcp2_conn_extend_max_streams_bidi(conn_.get(), 1);
    }
    schedule_flush();
  }
  streams_.erase(it);
}

Result<Ok> Connection::stream_failure(StreamId id, const Stream* stream) const {
  if (stream == nullptr) {
    return Unexpected("unknown stream " + std::to_string(id));
  }
  if (stream->reset_code) {
    return Unexpected("stream reset by peer (error code " + std::to_string(*stream->reset_code) +
                      ")");
  }
  if (stream->fin_received) {
    return Unexpected(std::string("stream finished early"));
  }
  if (error_) {
    return Unexpected(*error_);
  }
  return Ok{};
}

std::uint64_t Connection::unacknowledged_bytes() const noexcept {
  std::uint64_t total = 0;
  for (const auto& [id, stream] : streams_) {
    total += stream.sending.unacknowledged();
  }
  return total;
}

std::uint64_t Connection::streams_left(StreamDirection direction) const noexcept {
  if (!conn_) {
    return 0;
  }
  return direction == StreamDirection::Unidirectional
             ? ngtcp2_conn_get_streams_uni_left(conn_.get())
             : ngtcp2_conn_get_streams_bidi_left(conn_.get());
}

asio::awaitable<Result<Ok>> Connection::handshake() {
  for (;;) {
    if (error_) {
      co_return Unexpected(*error_);
    }
    if (phase_ == Phase::Established) {
      co_return Ok{};
    }
    co_await wait_for_change();
  }
}

asio::awaitable<Result<StreamId>> Connection::open_stream(StreamDirection direction) {
  for (;;) {
    if (error_) {
      co_return Unexpected(*error_);
    }
    if (phase_ == Phase::Established) {
      StreamId id = -1;
      const int rv = direction == StreamDirection::Bidirectional
                         ? ngtcp2_conn_open_bidi_stream(conn_.get(), &id, nullptr)
                         : ngtcp2_conn_open_uni_stream(conn_.get(), &id, nullptr);
      if (rv == 0) {
        streams_.try_emplace(id);
        co_return id;
      }
      if (rv != NGTCP2_ERR_STREAM_ID_BLOCKED) {
        co_return Unexpected("cannot open a stream: " + describe_library_error(rv));
      }
    }
    co_await wait_for_change();  // the peer's MAX_STREAMS, or the end
  }
}

asio::awaitable<Result<StreamId>> Connection::accept_stream(StreamDirection direction) {
  StreamId& next = direction == StreamDirection::Unidirectional ? next_peer_uni_ : next_peer_bidi_;
  for (;;) {
    // Streams that arrived before the connection ended are still handed out.
    if (streams_.contains(next)) {
      const StreamId id = next;
      next += 4;
      co_return id;
    }
    if (error_) {
      co_return Unexpected(*error_);
    }
    co_await wait_for_change();
  }
}

asio::awaitable<Result<Ok>> Connection::write(StreamId id, std::string bytes, bool finish) {
  for (;;) {
    if (error_) {
      co_return Unexpected(*error_);
    }
    const Stream* stream = find_stream(id);
    if (stream == nullptr || stream->closed) {
      co_return Unexpected("stream " + std::to_string(id) + " is closed");
    }
    // Wait while the send window is full; a write larger than the whole
    // window goes out once everything before it was acknowledged.
    const std::uint64_t in_flight = unacknowledged_bytes();
    if (in_flight == 0 || in_flight + bytes.size() <= settings_.send_window) {
      break;
    }
    co_await wait_for_change();
  }
  Stream& stream = *find_stream(id);
  stream.sending.push(std::move(bytes));
  if (finish) {
    stream.sending.finish();
  }
  flush();
  co_return Ok{};
}

asio::awaitable<Result<std::string>> Connection::read_exact(StreamId id, std::size_t count) {
  std::string bytes;
  for (;;) {
    // Take what is there at once: the credit it returns is what lets the
    // peer send the rest of a message longer than the window.
    if (Stream* stream = find_stream(id); stream != nullptr && stream->received.size() > 0) {
      const std::size_t wanted = std::min(count - bytes.size(), stream->received.size());
      bytes += stream->received.take(wanted);
      return_credit(id, wanted);
    }
    if (bytes.size() == count) {
      co_return bytes;
    }
    if (auto failure = stream_failure(id, find_stream(id)); !failure) {
      co_return Unexpected(failure.error());
    }
    co_await wait_for_change();
  }
}

asio::awaitable<Result<std::string>> Connection::read_some(StreamId id, std::size_t limit) {
  for (;;) {
    Stream* stream = find_stream(id);
    if (stream != nullptr && stream->received.size() > 0) {
      const std::size_t count = std::min(limit, stream->received.size());
      std::string bytes = stream->received.take(count);
      return_credit(id, count);
      co_return bytes;
    }
    if (stream != nullptr && stream->fin_received && !stream->reset_code) {
      co_return std::string();
    }
    if (auto failure = stream_failure(id, stream); !failure) {
      co_return Unexpected(failure.error());
    }
    co_await wait_for_change();
  }
}

void Connection::reset_stream(StreamId id, std::uint64_t application_code) {
  Stream* stream = find_stream(id);
  if (stream == nullptr || !conn_ || !is_open()) {
    return;
  }
  ngtcp2_conn_shutdown_stream_write(conn_.get(), 0, id, application_code);
  schedule_flush();
}

void Connection::release_stream(StreamId id) {
  Stream* stream = find_stream(id);
  if (stream == nullptr || stream->released) {
    return;
  }
  stream->released = true;
  return_credit(id, stream->received.discard());
  const bool can_receive = is_peer_stream(id) || !is_unidirectional(id);
  if (can_receive && !stream->fin_received && !stream->reset_code && !stream->closed && conn_ &&
      is_open()) {
    // STOP_SENDING: the peer resets the stream and stops spending our window.
    ngtcp2_conn_shutdown_stream_read(conn_.get(), 0, id, 0);
    schedule_flush();
  }
  retire_if_done(id);
}

}  // namespace scanner::quic
