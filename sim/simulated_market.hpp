#pragma once
// The simulated market as a feed source.

#include <memory>

#include "sim/feed_fanout.hpp"
#include "sim/market_feed.hpp"

namespace scanner::sim {

// The simulated market, moving at the plan's pace: updates, a fresh
// after-hours list and a keep-alive now and then.
std::unique_ptr<FeedSource> simulated_market(const FeedPlan& plan);

}  // namespace scanner::sim
