#pragma once
// Datagrams read from a UDP socket many at a time, with one system call
// (recvmmsg): a feed message arrives as a burst of them.

#include <sys/socket.h>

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

  // Reads the datagrams waiting on `socket` (a native handle), at most
  // capacity(), without blocking. Returns how many; 0 when none is waiting
  // or the read failed (a later read on the socket reports a lasting error).
  std::size_t receive(int socket);

  std::size_t capacity() const noexcept { return headers_.size(); }
  // The i-th datagram of the last receive() and who sent it.
  std::span<const std::uint8_t> datagram(std::size_t i) const noexcept;
  const boost::asio::ip::udp::endpoint& sender(std::size_t i) const noexcept { return senders_[i]; }

 private:
  // Not zero-filled: the pages a datagram never reaches cost no memory.
  std::unique_ptr<std::uint8_t[]> buffers_;
  std::vector<boost::asio::ip::udp::endpoint> senders_;
  std::vector<iovec> slots_;
  std::vector<mmsghdr> headers_;
};

}  // namespace scanner::quic
