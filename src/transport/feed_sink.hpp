#pragma once
// Where a feed transport's output goes: the program's market state, or any
// other consumer that reuses the transports (a recorder, a test).

#include <functional>
#include <string_view>

#include "feed/market_state.hpp"

namespace scanner {

// Where a feed transport delivers what it receives: every message text
// (already checked to be UTF-8) and every change of the connection state.
struct FeedSink {
  std::function<void(std::string_view text)> on_message;
  std::function<void(bool connected)> on_connected;
};

// The program's sink: apply_feed_message (through a FeedApplier of its own)
// and set_connected on `state`.
FeedSink market_state_sink(SharedMarketState state);

}  // namespace scanner
