/*
 * Received bytes sit in one string behind a read position, so taking them moves an index instead
 * of the data. Sent bytes sit in a queue of chunks located by stream offset: push extends the end,
 * unsent finds the next piece, and acknowledge frees from the front.
 */
#include "transport/quic/stream_buffers.hpp"

#include <algorithm>
#include <utility>

namespace scanner::quic {

void ReceiveBuffer::append(std::span<const std::uint8_t> bytes) {
  // Reclaim the consumed prefix once it dominates, so long streams stay small.
  if (head_ > 0 && head_ >= bytes_.size() / 2) {
    bytes_.erase(0, head_);
    head_ = 0;
  }
  bytes_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void ReceiveBuffer::take_into(std::string& out, std::size_t count) {
  out.append(bytes_, head_, count);
  head_ += count;
  if (head_ == bytes_.size()) {
    bytes_.clear();
    head_ = 0;
  }
}

std::size_t ReceiveBuffer::discard_into(ReceiveBuffer& spare) {
  const std::size_t dropped = size();
  bytes_.clear();
  head_ = 0;
  if (bytes_.capacity() > spare.bytes_.capacity()) {
    std::swap(bytes_, spare.bytes_);
  }
  // What stays here is given up, so that finished streams hold no memory.
  std::string().swap(bytes_);
  return dropped;
}

void SendBuffer::push(std::string bytes) {
  if (bytes.empty()) {
    return;
  }
  end_ += bytes.size();
  chunks_.push_back(std::move(bytes));
}

// Yields the rest of one chunk only, so draining takes repeated calls with mark_sent between. With
// chunks of 100 and 50 bytes, base_ 0 and sent_ 120, it skips 20 bytes of the second and returns
// 30.
std::span<const std::uint8_t> SendBuffer::unsent() const noexcept {
  std::uint64_t offset = base_;
  for (const auto& chunk : chunks_) {
    if (sent_ < offset + chunk.size()) {
      const auto skip = static_cast<std::size_t>(sent_ - offset);
      return {reinterpret_cast<const std::uint8_t*>(chunk.data()) + skip, chunk.size() - skip};
    }
    offset += chunk.size();
  }
  return {};
}

void SendBuffer::acknowledge(std::uint64_t up_to) {
  acked_ = std::max(acked_, up_to);
  // A partly acknowledged chunk stays whole, as its tail may still be referenced.
  while (!chunks_.empty() && base_ + chunks_.front().size() <= acked_) {
    base_ += chunks_.front().size();
    chunks_.pop_front();
  }
}

void SendBuffer::abandon() {
  chunks_.clear();
  // Equal offsets leave nothing unsent or unacknowledged, so the stream stops counting against the
  // send window.
  base_ = sent_ = acked_ = end_;
  fin_sent_ = true;
}

}  // namespace scanner::quic
