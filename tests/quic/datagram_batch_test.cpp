#include "transport/quic/datagram_batch.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "transport/quic/outgoing_batch.hpp"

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
      const auto datagram = batch.message(i);
      EXPECT_EQ(std::string(datagram.begin(), datagram.end()), payload(next));
      EXPECT_EQ(batch.sender(i), sender.local_endpoint());
    }
  }
  EXPECT_EQ(next, SENT);
  EXPECT_EQ(counts, (std::vector<std::size_t>{64, 64, 22}));
  EXPECT_EQ(batch.receive(receiver.native_handle()), 0u);  // drained, and never blocks
}

// Packets of the given sizes, each filled with its own index.
std::vector<std::string> packets_of(const std::vector<std::size_t>& sizes) {
  std::vector<std::string> packets;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    packets.emplace_back(sizes[i], static_cast<char>('A' + i % 58));
  }
  return packets;
}

void fill(OutgoingBatch& batch, const std::vector<std::string>& packets) {
  for (const std::string& packet : packets) {
    ASSERT_TRUE(batch.has_room());
    std::copy(packet.begin(), packet.end(), batch.room().begin());
    batch.commit(packet.size());
  }
}

void send_all(OutgoingBatch& batch, const std::vector<std::string>& packets, udp::socket& sender,
              const udp::endpoint& peer) {
  fill(batch, packets);
  ASSERT_EQ(batch.send(sender, peer), OutgoingBatch::Outcome::Sent);
  EXPECT_TRUE(batch.empty());
}

// Reads until `expected` datagrams came, or none came for ten seconds;
// returns them and how many messages carried them.
std::pair<std::vector<std::string>, std::size_t> receive_all(udp::socket& receiver,
                                                             std::size_t expected) {
  DatagramBatch batch(64);
  std::vector<std::string> received;
  std::size_t messages = 0;
  while (received.size() < expected) {
    pollfd readable{receiver.native_handle(), POLLIN, 0};
    if (::poll(&readable, 1, 10'000) != 1)
      break;
    const std::size_t count = batch.receive(receiver.native_handle());
    messages += count;
    batch.for_each_datagram(count, [&](std::span<const std::uint8_t> datagram, const auto&) {
      received.emplace_back(datagram.begin(), datagram.end());
    });
  }
  return {received, messages};
}

// Runs of equal sizes, a shorter packet ending a run, a larger one starting
// the next, single packets, and a batch filled to its segment limit.
const std::vector<std::vector<std::size_t>> BURSTS = {
    {1200, 1200, 1200, 800, 1200, 1200, 1452, 100},
    {1452},
    {40, 1452, 1452},
    std::vector<std::size_t>(OutgoingBatch::MAX_SEGMENTS, 1000),
};

TEST(OutgoingBatch, EveryPacketArrivesWholeAndInOrderAsItsOwnDatagram) {
  asio::io_context io;
  udp::socket receiver(io, udp::endpoint(asio::ip::address_v4::loopback(), 0));
  udp::socket sender(io, udp::endpoint(asio::ip::address_v4::loopback(), 0));
  receiver.set_option(udp::socket::receive_buffer_size(1 << 20));
  OutgoingBatch batch(1452);
  for (const auto& sizes : BURSTS) {
    SCOPED_TRACE(sizes.size());
    const auto packets = packets_of(sizes);
    send_all(batch, packets, sender, receiver.local_endpoint());
    EXPECT_EQ(receive_all(receiver, packets.size()).first, packets);
  }
}

// A network namespace of the test's own whose loopback sends through a
// token bucket: a slow link that holds sent datagrams in its queue, so that
// the sender's socket buffer fills as on a busy uplink. Needs root, ip and tc.
class SlowLoopback {
 public:
  SlowLoopback() {
    if (::geteuid() != 0 || !run("ip netns add " + name_))
      return;
    made_ = true;
    const std::string in_namespace = " -n " + name_;
    ready_ =
        run("ip" + in_namespace + " link set lo up") &&
        run("tc" + in_namespace + " qdisc add dev lo root tbf rate 2mbit burst 4kb latency 5s");
  }
  SlowLoopback(const SlowLoopback&) = delete;
  SlowLoopback& operator=(const SlowLoopback&) = delete;
  ~SlowLoopback() {
    if (made_)
      run("ip netns del " + name_);
  }

  bool ready() const noexcept { return ready_; }

  // Moves the calling thread (only) into the namespace: the sockets it
  // opens afterwards belong there.
  bool enter() const {
    const int handle = ::open(("/var/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
      return false;
    const bool entered = ::setns(handle, CLONE_NEWNET) == 0;
    ::close(handle);
    return entered;
  }

 private:
  static bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }

  std::string name_ = "scanner-slow-" + std::to_string(::getpid());
  bool made_ = false;
  bool ready_ = false;
};

TEST(OutgoingBatch, AFullSocketBufferKeepsTheRestUntilItDrainsAndNothingIsLostOrReordered) {
  const SlowLoopback link;
  if (!link.ready()) {
    GTEST_SKIP() << "needs root and a network namespace with a token bucket (ip, tc)";
  }
  // Namespaces belong to threads: this one enters, the test's own does not.
  std::thread([&] {
    ASSERT_TRUE(link.enter());
    asio::io_context io;
    udp::socket receiver(io, udp::endpoint(asio::ip::address_v4::loopback(), 0));
    udp::socket sender(io, udp::endpoint(asio::ip::address_v4::loopback(), 0));
    receiver.set_option(udp::socket::receive_buffer_size(1 << 20));
    sender.set_option(udp::socket::send_buffer_size(4096));
    sender.non_blocking(true);

    // Runs of one size (segmented sends), then sizes that grow at every
    // packet (a send each): the buffer fills within either kind.
    std::vector<std::size_t> sizes;
    for (std::size_t run = 0; run < 3; ++run) {
      sizes.insert(sizes.end(), 8, 1000 - run * 100);
    }
    for (std::size_t i = 0; i < 30; ++i) {
      sizes.push_back(400 + i * 10);
    }
    const auto packets = packets_of(sizes);
    OutgoingBatch batch(1452);
    fill(batch, packets);
    int blocked = 0;
    auto outcome = batch.send(sender, receiver.local_endpoint());
    // The link drains about 250 kB a second; the bounds only stop a hang.
    for (; outcome == OutgoingBatch::Outcome::WouldBlock && blocked < 1000; ++blocked) {
      pollfd writable{sender.native_handle(), POLLOUT, 0};
      ASSERT_EQ(::poll(&writable, 1, 10'000), 1);
      outcome = batch.send(sender, receiver.local_endpoint());
    }
    EXPECT_GT(blocked, 0) << "the slow link never filled the socket's buffer";
    EXPECT_EQ(outcome, OutgoingBatch::Outcome::Sent);
    EXPECT_TRUE(batch.empty());

    const auto received = receive_all(receiver, packets.size()).first;
    EXPECT_EQ(received, packets);
  }).join();
}

TEST(DatagramBatch, CutsAMessageTheKernelCoalescedBackIntoItsDatagrams) {
  asio::io_context io;
  udp::socket receiver(io, udp::endpoint(asio::ip::address_v4::loopback(), 0));
  udp::socket sender(io, udp::endpoint(asio::ip::address_v4::loopback(), 0));
  receiver.set_option(udp::socket::receive_buffer_size(1 << 20));
  if (!DatagramBatch::receive_coalesced(receiver.native_handle())) {
    GTEST_SKIP() << "this kernel cannot coalesce UDP datagrams";
  }
  OutgoingBatch batch(1452);
  for (const auto& sizes : BURSTS) {
    SCOPED_TRACE(sizes.size());
    const auto packets = packets_of(sizes);
    send_all(batch, packets, sender, receiver.local_endpoint());
    const auto [received, messages] = receive_all(receiver, packets.size());
    EXPECT_EQ(received, packets);
    if (packets.size() >= 3) {
      EXPECT_LT(messages, packets.size());  // a run arrived as one message
    }
  }
}

}  // namespace
}  // namespace scanner::quic
