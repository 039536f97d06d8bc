#pragma once
// Where a feed transport's output goes: the program's market state, or any
// other consumer that reuses the transports (a recorder, a test).

#include <functional>
#include <string_view>

#include "feed/market_state.hpp"
#include "transport/attempt_report.hpp"

namespace scanner {

// Where a feed transport delivers what it receives: every message text
// (already checked to be UTF-8) and every change of the connection state;
// and, when someone asks, what each step of an attempt did.
struct FeedSink {
  std::function<void(std::string_view text)> on_message;
  std::function<void(bool connected)> on_connected;
  std::function<void(const StepReport& report)> on_step = {};
};

// Hands `report` to the sink's observer, when it has one.
void report_step(const FeedSink& sink, StepReport report);

// The program's sink: apply_feed_message (through a FeedApplier of its own)
// and set_connected on `state`. It takes no step reports: the program stays
// silent about why a connection fails.
FeedSink market_state_sink(SharedMarketState state);

}  // namespace scanner
