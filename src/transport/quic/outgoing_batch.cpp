#include "transport/quic/outgoing_batch.hpp"

#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace scanner::quic {
namespace {

bool would_block(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

// Whether the kernel knows segmented sends at all: older ones would ignore
// the request and send the whole run as one datagram.
bool kernel_segments(int socket) {
  int size = 0;
  socklen_t length = sizeof size;
  return ::getsockopt(socket, SOL_UDP, UDP_SEGMENT, &size, &length) == 0;
}

}  // namespace

OutgoingBatch::OutgoingBatch(std::size_t max_packet) : max_packet_(max_packet), bytes_(MAX_BYTES) {
  sizes_.reserve(MAX_SEGMENTS);
}

bool OutgoingBatch::has_room() const noexcept {
  return sizes_.size() < MAX_SEGMENTS && used_ + max_packet_ <= bytes_.size();
}

std::span<std::uint8_t> OutgoingBatch::room() noexcept {
  return {bytes_.data() + used_, max_packet_};
}

void OutgoingBatch::commit(std::size_t size) {
  sizes_.push_back(static_cast<std::uint16_t>(size));
  used_ += size;
}

void OutgoingBatch::clear() noexcept {
  used_ = 0;
  sizes_.clear();
  next_ = 0;
  next_offset_ = 0;
}

std::size_t OutgoingBatch::run_end(std::size_t first) const noexcept {
  std::size_t end = first + 1;
  while (end < sizes_.size() && sizes_[end] == sizes_[first]) {
    ++end;
  }
  // A shorter packet may end the run; none may follow it there.
  if (end < sizes_.size() && sizes_[end] < sizes_[first]) {
    ++end;
  }
  return end;
}

OutgoingBatch::Outcome OutgoingBatch::send(Socket& socket, const Endpoint& peer) {
  while (!empty()) {
    const std::size_t end = run_end(next_);
    if (segmenting_ == Segmenting::Unknown && end - next_ > 1) {
      segmenting_ = kernel_segments(socket.native_handle()) ? Segmenting::Yes : Segmenting::No;
    }
    const Outcome outcome = end - next_ > 1 && segmenting_ == Segmenting::Yes
                                ? send_segmented(socket, peer, end)
                                : send_each(socket, peer, end);
    if (outcome == Outcome::WouldBlock) {
      return outcome;
    }
  }
  clear();
  return Outcome::Sent;
}

OutgoingBatch::Outcome OutgoingBatch::send_segmented(Socket& socket, const Endpoint& peer,
                                                     std::size_t end) {
  std::size_t length = 0;
  for (std::size_t i = next_; i < end; ++i) {
    length += sizes_[i];
  }
  iovec data{bytes_.data() + next_offset_, length};
  alignas(cmsghdr) std::array<std::uint8_t, CMSG_SPACE(sizeof(std::uint16_t))> control{};
  msghdr message{};
  message.msg_name = const_cast<void*>(static_cast<const void*>(peer.data()));
  message.msg_namelen = static_cast<socklen_t>(peer.size());
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control.data();
  message.msg_controllen = control.size();
  cmsghdr* segment = CMSG_FIRSTHDR(&message);
  segment->cmsg_level = SOL_UDP;
  segment->cmsg_type = UDP_SEGMENT;
  segment->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
  const std::uint16_t segment_size = sizes_[next_];
  std::memcpy(CMSG_DATA(segment), &segment_size, sizeof segment_size);

  if (::sendmsg(socket.native_handle(), &message, MSG_DONTWAIT) >= 0) {
    next_ = end;
    next_offset_ += length;
    return Outcome::Sent;
  }
  const int error = errno;
  if (would_block(error)) {
    return Outcome::WouldBlock;
  }
  // A device that cannot checksum segments refuses them for good; a run the
  // path cannot carry whole (a probe above its MTU) only this once. Either
  // way these packets go one by one, and each meets its own fate.
  if (error == EIO || error == ENOPROTOOPT || error == EOPNOTSUPP) {
    segmenting_ = Segmenting::No;
  }
  return send_each(socket, peer, end);
}

OutgoingBatch::Outcome OutgoingBatch::send_each(Socket& socket, const Endpoint& peer,
                                                std::size_t end) {
  for (; next_ < end; ++next_) {
    boost::system::error_code ec;
    socket.send_to(boost::asio::buffer(bytes_.data() + next_offset_, sizes_[next_]), peer, 0, ec);
    if (ec == boost::asio::error::would_block || ec == boost::asio::error::try_again) {
      return Outcome::WouldBlock;
    }
    next_offset_ += sizes_[next_];
  }
  return Outcome::Sent;
}

}  // namespace scanner::quic
