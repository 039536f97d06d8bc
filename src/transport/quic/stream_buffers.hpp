#pragma once
// The bytes of one stream on their way in and out.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>

namespace scanner::quic {

// Received bytes not yet taken by the application, in stream order.
class ReceiveBuffer {
 public:
  void append(std::span<const std::uint8_t> bytes);
  std::size_t size() const noexcept { return bytes_.size() - head_; }
  // Removes the first `count` bytes and appends them to `out`; count <= size().
  void take_into(std::string& out, std::size_t count);
  // Drops everything and hands the memory to `spare` when it holds more
  // than spare's; returns how many bytes were dropped.
  std::size_t discard_into(ReceiveBuffer& spare);

 private:
  std::string bytes_;
  std::size_t head_ = 0;
};

// Bytes written by the application. ngtcp2 references them in place until
// they are acknowledged, so chunks never move and are freed only once acked.
class SendBuffer {
 public:
  void push(std::string bytes);
  void finish() noexcept { fin_requested_ = true; }

  // The next bytes not yet handed to ngtcp2 (empty when none).
  std::span<const std::uint8_t> unsent() const noexcept;
  void mark_sent(std::size_t count) noexcept { sent_ += count; }

  // True while the end of the stream still has to be sent.
  bool fin_pending() const noexcept { return fin_requested_ && !fin_sent_; }
  std::uint64_t unsent_size() const noexcept { return end_ - sent_; }
  void mark_fin_sent() noexcept { fin_sent_ = true; }
  bool has_work() const noexcept { return sent_ < end_ || fin_pending(); }

  void acknowledge(std::uint64_t up_to);
  std::uint64_t unacknowledged() const noexcept { return end_ - acked_; }
  // The stream is gone: nothing will be sent or referenced any more.
  void abandon();

 private:
  std::deque<std::string> chunks_;
  std::uint64_t base_ = 0;  // stream offset of chunks_.front()
  std::uint64_t sent_ = 0;
  std::uint64_t acked_ = 0;
  std::uint64_t end_ = 0;
  bool fin_requested_ = false;
  bool fin_sent_ = false;
};

}  // namespace scanner::quic
