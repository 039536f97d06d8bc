#include "transport/quic/stream_table.hpp"

#include <algorithm>
#include <utility>

namespace scanner::quic {
namespace {

bool is_unidirectional(StreamId id) noexcept {
  return (id & 0x2) != 0;
}

}  // namespace

StreamTable::StreamTable(bool server, std::uint64_t slot_batch) noexcept
    : server_(server),
      slot_batch_(std::max<std::uint64_t>(slot_batch, 1)),
      // The first ids the peer's streams can have: the client's are even, the
      // server's odd; unidirectional ones have the second bit set.
      next_peer_uni_(server ? 2 : 3),
      next_peer_bidi_(server ? 0 : 1) {}

Stream* StreamTable::find(StreamId id) {
  auto it = streams_.find(id);
  return it == streams_.end() ? nullptr : &it->second;
}

bool StreamTable::is_peer_stream(StreamId id) const noexcept {
  const bool client_initiated = (id & 0x1) == 0;
  return server_ == client_initiated;
}

bool StreamTable::refuses_peer_stream(StreamId id) const noexcept {
  return !server_ && is_peer_stream(id) && !is_unidirectional(id);
}

Stream* StreamTable::find_or_add(StreamId id) {
  if (Stream* stream = find(id)) {
    return stream;
  }
  const StreamId next = is_unidirectional(id) ? next_peer_uni_ : next_peer_bidi_;
  if (!is_peer_stream(id) || id < next || refuses_peer_stream(id)) {
    return nullptr;  // ours and gone, retired, or refused
  }
  Stream& stream = streams_[id];
  stream.peer_opened = true;
  // One stream per message: the last message's memory serves the next.
  stream.received = std::exchange(spare_, {});
  return &stream;
}

bool StreamTable::on_data(StreamId id, std::span<const std::uint8_t> bytes, bool fin) {
  Stream* stream = find_or_add(id);
  bool credited = false;
  if (stream == nullptr || stream->released) {
    // Nobody will read these bytes; credit them so the peer is not stalled.
    credited = return_credit(id, bytes.size());
  } else {
    stream->received.append(bytes);
  }
  if (stream != nullptr && fin) {
    stream->fin_received = true;
  }
  return credited;
}

bool StreamTable::on_reset(StreamId id, std::uint64_t application_code) {
  Stream* stream = find_or_add(id);
  if (stream == nullptr) {
    return false;
  }
  stream->reset_code = application_code;
  return retire_if_done(id);
}

bool StreamTable::on_closed(StreamId id) {
  if (Stream* stream = find(id)) {
    stream->closed = true;
    stream->sending.abandon();  // ngtcp2 references none of it any more
    return retire_if_done(id);
  }
  if (refuses_peer_stream(id) && conn_ != nullptr) {
    // The slot goes back, so the peer may still have its streams at once.
    ngtcp2_conn_extend_max_streams_bidi(conn_, 1);
    return true;
  }
  return false;
}

std::optional<StreamId> StreamTable::accept_next(StreamDirection direction) {
  StreamId& next = direction == StreamDirection::Unidirectional ? next_peer_uni_ : next_peer_bidi_;
  if (!streams_.contains(next)) {
    return std::nullopt;
  }
  const StreamId id = next;
  next += 4;
  return id;
}

bool StreamTable::return_credit(StreamId id, std::size_t bytes) {
  if (conn_ == nullptr || bytes == 0) {
    return false;
  }
  // Without this a message longer than the window would stall.
  ngtcp2_conn_extend_max_stream_offset(conn_, id, bytes);
  ngtcp2_conn_extend_max_offset(conn_, bytes);
  return true;
}

std::size_t StreamTable::discard_received(Stream& stream) {
  return stream.received.discard_into(spare_);
}

bool StreamTable::retire_if_done(StreamId id) {
  auto it = streams_.find(id);
  if (it == streams_.end() || !it->second.released) {
    return false;
  }
  const Stream& stream = it->second;
  // ngtcp2 1.11 never closes a peer's unidirectional stream whose first frame
  // was RESET_STREAM, so a reset counts as closed there; otherwise the peer
  // would run out of streams after 100 such resets.
  const bool done = stream.closed ||
                    (stream.peer_opened && is_unidirectional(id) && stream.reset_code.has_value());
  if (!done) {
    return false;
  }
  if (walking_) {
    retire_after_walk_.push_back(id);  // the walker still points into the table
    return false;
  }
  // The peer gets the slot back only once we are done with the stream, which
  // bounds what it can make us buffer to its stream limit times the window.
  // A MAX_STREAMS of its own for every stream would be a packet the peer
  // must acknowledge: on a feed of one stream per message, two more
  // datagrams and a wake-up of each end per message. So slots go back in
  // batches, or sooner with our next data; the peer may always have at
  // least its limit less one batch open at once.
  bool credited = false;
  if (stream.peer_opened) {
    std::uint64_t& finished = is_unidirectional(id) ? finished_uni_ : finished_bidi_;
    credited = ++finished >= slot_batch_ && return_finished_slots();
  }
  streams_.erase(it);
  return credited;
}

bool StreamTable::return_finished_slots() {
  if (conn_ == nullptr || finished_uni_ + finished_bidi_ == 0) {
    return false;
  }
  if (finished_uni_ > 0) {
    ngtcp2_conn_extend_max_streams_uni(conn_, std::exchange(finished_uni_, 0));
  }
  if (finished_bidi_ > 0) {
    ngtcp2_conn_extend_max_streams_bidi(conn_, std::exchange(finished_bidi_, 0));
  }
  return true;
}

bool StreamTable::end_walk() {
  walking_ = false;
  bool credited = false;
  for (auto id : std::exchange(retire_after_walk_, {})) {
    credited = retire_if_done(id) || credited;
  }
  return credited;
}

std::vector<StreamId> StreamTable::with_pending_sends() const {
  std::vector<StreamId> pending;
  for (const auto& [id, stream] : streams_) {
    if (stream.sending.has_work()) {
      pending.push_back(id);
    }
  }
  return pending;
}

std::uint64_t StreamTable::unacknowledged_bytes() const noexcept {
  std::uint64_t total = 0;
  for (const auto& [id, stream] : streams_) {
    total += stream.sending.unacknowledged();
  }
  return total;
}

}  // namespace scanner::quic
