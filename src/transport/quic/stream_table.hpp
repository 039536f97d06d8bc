#pragma once
// The streams of one connection as the application sees them: their buffers
// and states, which of the peer's streams come next, and the flow-control and
// stream credit handed back to the peer as the application finishes with them.

#include <ngtcp2/ngtcp2.h>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "transport/quic/stream_buffers.hpp"

namespace scanner::quic {

using StreamId = std::int64_t;

enum class StreamDirection { Bidirectional, Unidirectional };

struct Stream {
  ReceiveBuffer received;
  SendBuffer sending;
  bool peer_opened = false;
  bool fin_received = false;
  std::optional<std::uint64_t> reset_code;
  bool closed = false;    // ngtcp2 is done with it
  bool released = false;  // the application is done with it
};

class StreamTable {
 public:
  // `slot_batch`: how many of the peer's finished streams are given back
  // together, at least one (see retire_if_done).
  StreamTable(bool server, std::uint64_t slot_batch) noexcept;

  // Credit goes to `conn` from now on, until stop_crediting().
  void attach(ngtcp2_conn* conn) noexcept { conn_ = conn; }
  // The connection has ended: nothing is credited any more.
  void stop_crediting() noexcept { conn_ = nullptr; }

  Stream* find(StreamId id);
  // A stream of ours, just opened.
  void add_own(StreamId id) { streams_.try_emplace(id); }
  // The stream's record; for a peer's stream ngtcp2 reports, made on first
  // sight. Nothing for a stream already retired or one we refuse.
  Stream* find_or_add(StreamId id);
  // A bidirectional stream the server opened on a client: nothing here would
  // ever read or answer it.
  bool refuses_peer_stream(StreamId id) const noexcept;

  // What ngtcp2 reports about a stream. Each returns true when ngtcp2 has
  // something new to send (credit for the peer).
  bool on_data(StreamId id, std::span<const std::uint8_t> bytes, bool fin);
  bool on_reset(StreamId id, std::uint64_t application_code);
  bool on_closed(StreamId id);

  // The peer's next stream in that direction, in stream-id order, once
  // ngtcp2 has reported it; then the one after.
  std::optional<StreamId> accept_next(StreamDirection direction);

  // Consumed (or discarded) bytes reopen the peer's window. True when ngtcp2
  // has something new to send.
  bool return_credit(StreamId id, std::size_t bytes);
  // Drops what the stream holds unread, keeping its memory for the next
  // stream the peer opens; returns how many bytes were dropped.
  std::size_t discard_received(Stream& stream);
  // Drops the record once both ngtcp2 and the application are done with the
  // stream. A peer's stream slot goes back once a batch of them is due, or
  // with the next data we send (return_finished_slots). True when ngtcp2 has
  // something new to send.
  bool retire_if_done(StreamId id);
  // Gives back the slots of the peer's streams retired since the last time.
  // True when there were any: ngtcp2 then has a MAX_STREAMS to send.
  bool return_finished_slots();
  // While a caller walks the table, retirements wait: end_walk() does them.
  void begin_walk() noexcept { walking_ = true; }
  bool end_walk();

  // Streams of ours with bytes or an end still to send, in id order.
  std::vector<StreamId> with_pending_sends() const;
  // Bytes written on all streams and not yet acknowledged.
  std::uint64_t unacknowledged_bytes() const noexcept;
  std::size_t size() const noexcept { return streams_.size(); }

 private:
  bool is_peer_stream(StreamId id) const noexcept;

  bool server_;
  std::uint64_t slot_batch_;
  ngtcp2_conn* conn_ = nullptr;
  // The peer's streams retired whose slots have not gone back yet.
  std::uint64_t finished_uni_ = 0;
  std::uint64_t finished_bidi_ = 0;
  // The memory of the last stream's received bytes, for the next one's.
  ReceiveBuffer spare_;
  std::map<StreamId, Stream> streams_;
  StreamId next_peer_uni_;
  StreamId next_peer_bidi_;
  bool walking_ = false;
  std::vector<StreamId> retire_after_walk_;
};

}  // namespace scanner::quic
