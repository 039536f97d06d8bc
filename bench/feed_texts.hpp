#pragma once
// The feed texts the benches decode and receive: from the seeded market
// generator, a 10,000-row snapshot and a 500-row update, in object form.

#include <string>

#include "feed/encode_ws_message.hpp"
#include "feed/ws_message.hpp"
#include "sim/market_generator.hpp"

namespace scanner::bench {

struct FeedTexts {
  std::string snapshot;
  std::string update;
};

inline const FeedTexts& feed_texts() {
  static const FeedTexts generated = [] {
    sim::MarketGenerator market(2024, 10'000);
    FeedTexts texts{encode_ws_message(market.snapshot()), {}};
    texts.update = encode_ws_message(market.step(500));
    return texts;
  }();
  return generated;
}

}  // namespace scanner::bench
