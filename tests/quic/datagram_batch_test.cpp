#include "transport/quic/datagram_batch.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <string>
#include <vector>

namespace scanner::quic {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

std::string payload(std::size_t index) {
  // Empty to larger than any packet of ours, each filled with its index.
  const std::size_t size = index == 7 ? 30'000 : index * 13 % 1200;
  return std::string(size, static_cast<char>('a' + index % 26));
}

TEST(DatagramBatch, ReadsABurstWaitingOnTheSocketInOrderAndWhole) {
  asio::io_context io;
  udp::socket receiver(io, udp::endpoint(asio::ip::address_v4::loopback(), 0));
  udp::socket sender(io, udp::endpoint(asio::ip::address_v4::loopback(), 0));
  // Room for the whole burst even where the default buffer is small.
  receiver.set_option(udp::socket::receive_buffer_size(1 << 20));
  constexpr std::size_t SENT = 150;  // more than two batches
  for (std::size_t i = 0; i < SENT; ++i) {
    const std::string bytes = payload(i);
    sender.send_to(asio::buffer(bytes), receiver.local_endpoint());
  }

  DatagramBatch batch(64);
  std::vector<std::size_t> counts;
  std::size_t next = 0;
  // Loopback delivers at once; the bound keeps a lost datagram from hanging the test.
  for (int reads = 0; reads < 1000 && next < SENT; ++reads) {
    const std::size_t count = batch.receive(receiver.native_handle());
    if (count > 0) {
      counts.push_back(count);
    }
    for (std::size_t i = 0; i < count; ++i, ++next) {
      SCOPED_TRACE(next);
      const auto datagram = batch.datagram(i);
      EXPECT_EQ(std::string(datagram.begin(), datagram.end()), payload(next));
      EXPECT_EQ(batch.sender(i), sender.local_endpoint());
    }
  }
  EXPECT_EQ(next, SENT);
  EXPECT_EQ(counts, (std::vector<std::size_t>{64, 64, 22}));
  EXPECT_EQ(batch.receive(receiver.native_handle()), 0u);  // drained, and never blocks
}

}  // namespace
}  // namespace scanner::quic
