// The application's side of the streams: open, accept, write, read, release.
#include <algorithm>
#include <boost/asio/use_awaitable.hpp>

#include "transport/quic/connection.hpp"

namespace scanner::quic {
namespace {

namespace asio = boost::asio;

}  // namespace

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
        streams_.add_own(id);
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
  for (;;) {
    // Streams that arrived before the connection ended are still handed out.
    if (auto id = streams_.accept_next(direction)) {
      co_return *id;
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
    const Stream* stream = streams_.find(id);
    if (stream == nullptr || stream->closed) {
      co_return Unexpected("stream " + std::to_string(id) + " is closed");
    }
    // Wait while the send window is full; a write larger than the whole
    // window goes out once everything before it was acknowledged.
    const std::uint64_t in_flight = streams_.unacknowledged_bytes();
    if (in_flight == 0 || in_flight + bytes.size() <= settings_.send_window) {
      break;
    }
    co_await wait_for_change();
  }
  Stream& stream = *streams_.find(id);
  stream.sending.push(std::move(bytes));
  if (finish) {
    stream.sending.finish();
  }
  // Slots of finished streams the peer has not had back ride along.
  streams_.return_finished_slots();
  write_packets();
  co_return Ok{};
}

asio::awaitable<Result<std::string>> Connection::read_exact(StreamId id, std::size_t count) {
  std::string bytes;
  // The caller bounds the count; the bytes then arrive without regrowth.
  bytes.reserve(count);
  for (;;) {
    // Take what is there at once: the credit it returns is what lets the
    // peer send the rest of a message longer than the window.
    if (Stream* stream = streams_.find(id); stream != nullptr && stream->received.size() > 0) {
      const std::size_t wanted = std::min(count - bytes.size(), stream->received.size());
      stream->received.take_into(bytes, wanted);
      after_stream_change(streams_.return_credit(id, wanted));
    }
    if (bytes.size() == count) {
      co_return bytes;
    }
    if (auto failure = stream_failure(id, streams_.find(id)); !failure) {
      co_return Unexpected(failure.error());
    }
    co_await wait_for_change();
  }
}

void Connection::reset_stream(StreamId id, std::uint64_t application_code) {
  if (streams_.find(id) == nullptr || !conn_ || !is_open()) {
    return;
  }
  ngtcp2_conn_shutdown_stream_write(conn_.get(), 0, id, application_code);
  schedule_write();
}

void Connection::release_stream(StreamId id) {
  Stream* stream = streams_.find(id);
  if (stream == nullptr || stream->released) {
    return;
  }
  stream->released = true;
  bool credited = streams_.return_credit(id, streams_.discard_received(*stream));
  const bool bidirectional = (id & 0x2) == 0;
  const bool peer_may_send = stream->peer_opened || bidirectional;
  if (peer_may_send && !stream->fin_received && !stream->reset_code && !stream->closed && conn_ &&
      is_open()) {
    // STOP_SENDING: the peer resets the stream and stops spending our window.
    ngtcp2_conn_shutdown_stream_read(conn_.get(), 0, id, 0);
    credited = true;
  }
  after_stream_change(streams_.retire_if_done(id) || credited);
}

}  // namespace scanner::quic
