#pragma once
// Datagrams read from a UDP socket many at a time, with one system call
// (recvmmsg): a feed message arrives as a burst of them. Where the socket
// lets the kernel coalesce a burst into one message (receive_coalesced), the
// message is cut back into its datagrams here.

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <boost/asio/ip/udp.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace scanner::quic {

class DatagramBatch {
 public:
  // Room for `capacity` datagrams of any size UDP allows.
  explicit DatagramBatch(std::size_t capacity);
  DatagramBatch(const DatagramBatch&) = delete;
  DatagramBatch& operator=(const DatagramBatch&) = delete;

  // Lets the kernel hand `socket`'s datagrams of one burst over as one
  // message (UDP generic receive offload); false where it cannot. Every read
  // of such a socket must then go through a batch, which knows how to cut
  // the messages apart.
  static bool receive_coalesced(int socket) noexcept;

  // Reads the messages waiting on `socket` (a native handle), at most
  // capacity(), without blocking. Returns how many; 0 when none is waiting
  // or the read failed (a later read on the socket reports a lasting error).
  std::size_t receive(int socket);

  std::size_t capacity() const noexcept { return headers_.size(); }
  // The i-th message of the last receive() and who sent it.
  std::span<const std::uint8_t> message(std::size_t i) const noexcept;
  const boost::asio::ip::udp::endpoint& sender(std::size_t i) const noexcept { return senders_[i]; }

  // Calls take(datagram, sender) for every datagram of the first `count`
  // messages of the last receive(), in the order they were sent. An empty
  // message carries no packet and yields nothing.
  template <class Take>
  void for_each_datagram(std::size_t count, Take&& take) const {
    for (std::size_t i = 0; i < count; ++i) {
      const std::span<const std::uint8_t> whole = message(i);
      const std::size_t size = datagram_sizes_[i];
      for (std::size_t at = 0; at < whole.size(); at += size) {
        take(whole.subspan(at, std::min(size, whole.size() - at)), senders_[i]);
      }
    }
  }

 private:
  // Not zero-filled: the pages a datagram never reaches cost no memory.
  std::unique_ptr<std::uint8_t[]> buffers_;
  std::vector<boost::asio::ip::udp::endpoint> senders_;
  std::vector<iovec> slots_;
  std::vector<mmsghdr> headers_;
  // Room for the coalesced datagrams' size the kernel reports, per message.
  struct alignas(cmsghdr) Control {
    std::array<std::uint8_t, CMSG_SPACE(sizeof(int))> bytes;
  };
  std::vector<Control> controls_;
  // The size of each datagram in a message: all but the last have it; the
  // message's size when it holds one datagram.
  std::vector<std::size_t> datagram_sizes_;
};

}  // namespace scanner::quic
