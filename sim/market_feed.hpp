#pragma once
// The simulated market as the feed's message texts: what a connecting client
// gets first, and what every client gets at each tick.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sim/market_generator.hpp"

namespace scanner::sim {

struct FeedPlan {
  std::size_t symbols = 5'000;
  double updates_per_second = 4.0;
  std::size_t rows_per_update = 200;
  std::uint64_t seed = 1;
  std::size_t after_hours_rows = 40;
  std::chrono::seconds after_hours_interval{10};
  std::chrono::seconds ping_interval{15};
  // Every N-th update carries the marker row (0: never), for delay measurements.
  std::uint64_t mark_every = 0;
};

// The symbol of the marker row, and the volume that puts it at the top of the
// volume tab; its `last` is the mark's sequence number.
inline constexpr const char* MARK_SYMBOL = "ZZMARK";
inline constexpr std::int64_t MARK_VOLUME = 999'999'999'999;

using SharedText = std::shared_ptr<const std::string>;

struct UpdateText {
  SharedText text;
  std::optional<std::uint64_t> mark;  // the sequence number it carries
};

class MarketFeed {
 public:
  explicit MarketFeed(const FeedPlan& plan);

  SharedText snapshot() const;
  SharedText after_hours() const { return after_hours_; }
  static SharedText ping();

  // Moves the market one tick and returns the update for it.
  UpdateText next_update();
  // Picks a fresh after-hours list.
  void refresh_after_hours();

 private:
  FeedPlan plan_;
  MarketGenerator generator_;
  std::uint64_t updates_ = 0;
  std::uint64_t marks_ = 0;
  SharedText after_hours_;
};

}  // namespace scanner::sim
