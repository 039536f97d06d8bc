// The fan-out's queues against readers that stall: a client's queue stays
// within its byte bound whatever the messages, a client too far behind is
// dropped with a reason, and the others get everything.

#include "sim/feed_fanout.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

namespace scanner::sim {
namespace {

namespace asio = boost::asio;

SharedText text_of(std::size_t size) {
  return std::make_shared<const std::string>(size, 'x');
}

class FixedSource final : public FeedSource {
 public:
  bool up() const override { return true; }
  SharedText snapshot() override { return text_of(1000); }
  SharedText after_hours() override { return nullptr; }
  asio::awaitable<void> run(FeedFanout&) override { co_return; }
};

// Takes every message of `client` as it comes, as a client that keeps up does.
asio::awaitable<void> read_all(FeedFanout& fanout, std::shared_ptr<ClientQueue> client,
                               std::size_t& received) {
  while (!client->closed()) {
    const auto message = co_await fanout.next(*client);
    received += message ? 1 : 0;
  }
}

TEST(FeedFanout, AStalledReaderStaysWithinItsByteBoundAndIsDropped) {
  constexpr std::size_t BOUND = 1 << 20;
  constexpr std::size_t MESSAGE = 100'000;
  struct Case {
    const char* name;
    bool updates;
  };
  for (const auto& [name, updates] :
       {Case{"snapshots, lists and pings", false}, Case{"updates", true}}) {
    SCOPED_TRACE(name);
    asio::io_context io;
    FeedFanout fanout(std::make_unique<FixedSource>(), {.updates = 1000, .bytes = BOUND});
    const auto stalled = fanout.subscribe(io.get_executor());
    int drops = 0;
    stalled->on_drop([&] { ++drops; });
    const auto keeping_up = fanout.subscribe(io.get_executor());
    std::size_t received = 0;
    asio::co_spawn(io, read_all(fanout, keeping_up, received), asio::detached);
    io.poll();

    std::size_t most_queued = 0;
    for (int i = 0; i < 200; ++i) {
      fanout.broadcast({text_of(MESSAGE), updates});
      most_queued = std::max(most_queued, stalled->queued_bytes());
      io.poll();
    }
    EXPECT_LE(most_queued, BOUND);
    EXPECT_EQ(received, 200U + 1);  // and the opening snapshot
    if (updates) {
      // Updates are skipped, never a reason to drop: a snapshot follows once caught up.
      EXPECT_FALSE(stalled->closed());
      EXPECT_EQ(drops, 0);
    } else {
      EXPECT_TRUE(stalled->closed());
      EXPECT_EQ(stalled->queued_bytes(), 0U);
      EXPECT_EQ(drops, 1);
      ASSERT_TRUE(stalled->drop_reason());
      EXPECT_EQ(*stalled->drop_reason(), "too slow: over 1048576 bytes waiting");
    }
    keeping_up->close();
    io.poll();
  }
}

// An empty queue takes a message of any size: the one a client is sent.
TEST(FeedFanout, AMessageLargerThanTheBoundStillReachesAClientThatKeepsUp) {
  asio::io_context io;
  FeedFanout fanout(std::make_unique<FixedSource>(), {.updates = 64, .bytes = 1000});
  const auto client = fanout.subscribe(io.get_executor());
  std::size_t received = 0;
  asio::co_spawn(io, read_all(fanout, client, received), asio::detached);
  io.poll();
  for (int i = 0; i < 3; ++i) {
    fanout.broadcast({text_of(5000)});
    io.poll();
  }
  EXPECT_FALSE(client->closed());
  EXPECT_EQ(received, 3U + 1);
  client->close();
  io.poll();
}

}  // namespace
}  // namespace scanner::sim
