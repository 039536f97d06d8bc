/*
 * Runs the feed client against the simulator's server over loopback and watches the market state
 * it fills, then checks the update generator without a network. The simulator and the client run
 * on threads of their own, so the positive checks poll until they hold.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sim/ws_server.hpp"
#include "support/feed_runner.hpp"
#include "transport/ws_feed.hpp"

namespace scanner {
namespace {

using namespace std::chrono_literals;

// The simulator's server on its own thread, stopped and joined at the end.
class RunningSim {
 public:
  explicit RunningSim(sim::WsServerOptions options, sim::FeedPlan plan = small_plan()) {
    auto server = sim::WsFeedServer::listen(std::move(options), plan);
    // Throwing here is before the thread exists, so there is nothing to stop or join.
    if (!server)
      throw std::runtime_error(server.error());
    server_ = std::move(*server);
    thread_ = std::thread([this] { server_->run(); });
  }
  ~RunningSim() {
    server_->stop();
    thread_.join();
  }
  std::string url(const std::string& path = sim::FEED_PATH) const {
    return "ws://127.0.0.1:" + std::to_string(server_->local_endpoint().port()) + path;
  }
  static sim::FeedPlan small_plan() {
    return {.symbols = 50, .updates_per_second = 50, .rows_per_update = 5, .mark_every = 3};
  }

 private:
  std::unique_ptr<sim::WsFeedServer> server_;
  std::thread thread_;
};

std::size_t row_count(const FeedRunner& runner) {
  return runner.state->lock()->rows.size();
}

TEST(SimFeed, ServesSnapshotUpdatesAndAfterHours) {
  RunningSim sim({.api_key = "k1"});
  // Declared after the simulator and so destroyed first: the client has stopped before its server
  // goes.
  FeedRunner runner;
  runner.start(run_ws_feed(build_ws_url(sim.url(), "k1"), market_state_sink(runner.state),
                           public_roots(), 100ms));
  // 50 is the symbol count of small_plan.
  ASSERT_TRUE(eventually([&] { return runner.connected() && row_count(runner) >= 50; }));
  EXPECT_TRUE(eventually([&] { return !runner.state->lock()->after_hours.empty(); }));
  // A missing row reads as -1, so this also waits for the row to appear.
  EXPECT_TRUE(eventually([&] { return runner.last_of(sim::MARK_SYMBOL) >= 2; }));  // updates flow
}

TEST(SimFeed, RefusesWrongKeysAndPaths) {
  RunningSim sim({.api_key = "k1"});
  // A wrong key, no key at all, and the right key on another path.
  const std::string urls[] = {build_ws_url(sim.url(), "wrong"), sim.url(),
                              build_ws_url(sim.url("/other"), "k1")};
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    FeedRunner runner;
    runner.start(run_ws_feed(url, market_state_sink(runner.state), public_roots(), 20ms));
    // Something that must not happen cannot be polled for, so this waits a fixed time, ten times
    // the 20 ms retry pause.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(runner.connected());
    EXPECT_EQ(row_count(runner), 0u);
  }
}

TEST(MarketFeed, MarksEveryNthUpdateInSequence) {
  sim::MarketFeed feed({.symbols = 20, .rows_per_update = 4, .mark_every = 2});
  std::vector<std::optional<std::uint64_t>> marks;
  for (int i = 0; i < 6; ++i)
    marks.push_back(feed.next_update().mark);
  // With mark_every 2, updates 2, 4 and 6 carry marks 1, 2 and 3: marks count themselves, not the
  // updates, and the updates between have none.
  EXPECT_EQ(marks, (std::vector<std::optional<std::uint64_t>>{std::nullopt, 1, std::nullopt, 2,
                                                              std::nullopt, 3}));
}

}  // namespace
}  // namespace scanner
