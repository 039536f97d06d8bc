#pragma once
// The market as a replay has reached it: the recorded messages applied in
// order, so that a client joining now starts from what the feed showed then.

#include <string_view>

#include "feed/market_state.hpp"
#include "sim/market_feed.hpp"

namespace scanner::sim {

class ReplayMarket {
 public:
  // Applies one recorded message text (an undecodable one changes nothing) and
  // tells whether it was an update.
  bool apply(std::string_view text);
  void clear();
  // Becomes the market of a recorder's checkpoint.
  void restore(std::string_view snapshot, std::string_view after_hours);

  // The rows as one snapshot text: encoded once per change of the market.
  SharedText snapshot();
  // The last recorded after-hours list, as it was received; null before one.
  SharedText after_hours() const { return after_hours_; }

 private:
  MarketState state_;
  SharedText snapshot_;
  SharedText after_hours_;
};

}  // namespace scanner::sim
