#pragma once
// Packets bound for one peer, sent together. A run of packets of one size
// (the last may be shorter) leaves in one system call as a segmented send
// (UDP generic segmentation offload), which the kernel or the network card
// cuts into datagrams: a feed message is a burst of full-size packets, and
// each system call, and each wake-up of the receiver, costs far more than
// the datagram it carries.

#include <boost/asio/ip/udp.hpp>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace scanner::quic {

class OutgoingBatch {
 public:
  using Socket = boost::asio::ip::udp::socket;
  using Endpoint = boost::asio::ip::udp::endpoint;

  // The most packets one segmented send may carry (the kernel's limit).
  static constexpr std::size_t MAX_SEGMENTS = 64;
  // The most bytes a batch holds: what one IP datagram can carry.
  static constexpr std::size_t MAX_BYTES = 63 * 1024;

  // `max_packet`: the largest packet that will be written into room().
  explicit OutgoingBatch(std::size_t max_packet);

  // Whether a packet of up to `max_packet` bytes still fits.
  [[nodiscard]] bool has_room() const noexcept;
  // Where the next packet goes (max_packet bytes); commit() keeps it.
  [[nodiscard]] std::span<std::uint8_t> room() noexcept;
  void commit(std::size_t size);

  [[nodiscard]] bool empty() const noexcept { return next_ == sizes_.size(); }
  // Drops every packet not yet sent.
  void clear() noexcept;

  enum class Outcome { Sent, WouldBlock };
  // Sends every packet not yet sent to `peer`, in order. When the socket's
  // buffer is full, keeps the rest for a later call and says so. Any other
  // failure loses the datagrams concerned, as the network may, and QUIC
  // recovers from that.
  Outcome send(Socket& socket, const Endpoint& peer);

 private:
  // The end of the run that starts at packet `first`.
  std::size_t run_end(std::size_t first) const noexcept;
  Outcome send_segmented(Socket& socket, const Endpoint& peer, std::size_t end);
  Outcome send_each(Socket& socket, const Endpoint& peer, std::size_t end);

  std::size_t max_packet_;
  std::vector<std::uint8_t> bytes_;
  std::size_t used_ = 0;
  std::vector<std::uint16_t> sizes_;  // of each packet, in order
  std::size_t next_ = 0;              // the first packet not yet sent
  std::size_t next_offset_ = 0;       // where it starts in bytes_
  // Unknown until the first segmented send; false once the kernel refused
  // segmenting for good (too old a kernel, or a device that cannot).
  enum class Segmenting { Unknown, Yes, No } segmenting_ = Segmenting::Unknown;
};

}  // namespace scanner::quic
