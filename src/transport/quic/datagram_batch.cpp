/*
 * Fills fixed-size slots from a UDP socket with one recvmmsg call and notes how each message
 * splits into datagrams. receive() records the split size that for_each_datagram() later cuts by,
 * and message() gives the uncut bytes. Both read what the last receive() left, so their spans hold
 * only until the next one.
 */
#include "transport/quic/datagram_batch.hpp"

#include <netinet/in.h>
#include <netinet/udp.h>

#include <cstring>

namespace scanner::quic {
namespace {

// The largest UDP payload, rounded up: no datagram is ever cut short.
constexpr std::size_t SLOT_SIZE = 65'536;

}  // namespace

DatagramBatch::DatagramBatch(std::size_t capacity)
    : buffers_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity * SLOT_SIZE)),
      senders_(capacity),
      slots_(capacity),
      headers_(capacity),
      controls_(capacity),
      datagram_sizes_(capacity) {}

bool DatagramBatch::receive_coalesced(int socket) noexcept {
  const int on = 1;
  return ::setsockopt(socket, SOL_UDP, UDP_GRO, &on, sizeof on) == 0;
}

std::size_t DatagramBatch::receive(int socket) {
  for (std::size_t i = 0; i < headers_.size(); ++i) {
    slots_[i] = {buffers_.get() + i * SLOT_SIZE, SLOT_SIZE};
    // The kernel overwrites the name and control lengths on each read, so the headers are rebuilt
    // before the next one.
    headers_[i] = {};
    headers_[i].msg_hdr.msg_name = senders_[i].data();
    headers_[i].msg_hdr.msg_namelen = static_cast<socklen_t>(senders_[i].capacity());
    headers_[i].msg_hdr.msg_iov = &slots_[i];
    headers_[i].msg_hdr.msg_iovlen = 1;
    headers_[i].msg_hdr.msg_control = controls_[i].bytes.data();
    headers_[i].msg_hdr.msg_controllen = controls_[i].bytes.size();
  }
  const int count = ::recvmmsg(socket, headers_.data(), static_cast<unsigned>(headers_.size()),
                               MSG_DONTWAIT, nullptr);
  if (count <= 0) {
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    msghdr& header = headers_[i].msg_hdr;
    senders_[i].resize(header.msg_namelen);
    datagram_sizes_[i] = headers_[i].msg_len;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
      if (c->cmsg_level == SOL_UDP && c->cmsg_type == UDP_GRO) {
        int size = 0;
        std::memcpy(&size, CMSG_DATA(c), sizeof size);
        if (size > 0) {
          // The size of the pieces the kernel joined: 3000 bytes with size 1200 are cut into 1200,
          // 1200 and 600. Without this report the message length set above stands, and the message
          // is one datagram.
          datagram_sizes_[i] = static_cast<std::size_t>(size);
        }
      }
    }
  }
  return static_cast<std::size_t>(count);
}

std::span<const std::uint8_t> DatagramBatch::message(std::size_t i) const noexcept {
  return {buffers_.get() + i * SLOT_SIZE, headers_[i].msg_len};
}

}  // namespace scanner::quic
