#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "feed/encode_ws_message.hpp"
#include "feed/market_state.hpp"
#include "feed/ws_message.hpp"
#include "sim/market_generator.hpp"

namespace scanner {
namespace {

// A feed thread applies snapshots, updates and after-hours lists while the
// reader checks, under the lock, that every row it sees is whole.
TEST(ApplyFeedMessageThreaded, ReadersSeeWholeRows) {
  sim::MarketGenerator market(11, 200);
  std::vector<std::string> messages;
  messages.push_back(encode_ws_message(market.snapshot()));
  for (int i = 0; i < 30; ++i) {
    messages.push_back(encode_ws_message(market.step(50)));
    if (i % 10 == 0)
      messages.push_back(encode_ws_message(market.after_hours(15)));
    // True at i = 14 and i = 29, so the last message applied is a full snapshot.
    if (i % 15 == 14)
      messages.push_back(encode_ws_message(market.snapshot()));
  }

  const auto shared = make_shared_market_state(50);
  std::atomic<bool> done = false;
  std::thread feed([&] {
    for (const auto& message : messages)
      apply_feed_message(shared, message);
    done = true;
  });
  int reads = 0;
  // Makes at least one pass even when the feed finishes first.
  while (!done || reads == 0) {
    auto state = shared->lock();
    for (const auto& [sym, row] : state->rows) {
      ASSERT_EQ(sym, row.sym);
      // Price from one message with volume from another would break this equality.
      ASSERT_DOUBLE_EQ(row.dvol, std::round(row.last * static_cast<double>(row.vol)));
    }
    ASSERT_LE(state->after_hours.size(), 15u);
    ++reads;
  }
  feed.join();
  EXPECT_EQ(shared->lock()->rows.size(), 200u);
}

}  // namespace
}  // namespace scanner
