#pragma once
// A seeded, deterministic market: plausible symbols whose prices walk at
// random, for the simulator, the tests, the benchmarks and the fuzz seeds.
// The same seed and the same calls give the same market.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "feed/records.hpp"
#include "feed/ws_message.hpp"

namespace scanner::sim {

// SplitMix64: small, fast and the same on every platform, unlike the
// standard library's distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) noexcept : state_(seed) {}

  std::uint64_t next() noexcept;
  // Uniform in [0, bound); bound > 0.
  std::uint64_t below(std::uint64_t bound) noexcept;
  // Uniform in [0, 1).
  double unit() noexcept;
  double uniform(double low, double high) noexcept { return low + (high - low) * unit(); }
  // Spread evenly over orders of magnitude between low and high (both > 0).
  double log_uniform(double low, double high) noexcept;
  // Standard normal.
  double normal() noexcept;
  bool chance(double probability) noexcept { return unit() < probability; }

 private:
  std::uint64_t state_;
};

class MarketGenerator {
 public:
  // Far below the 12 million tickers of one to five letters, so that
  // picking unused ones stays quick.
  static constexpr std::size_t MAX_SYMBOLS = 1'000'000;

  // At most MAX_SYMBOLS symbols.
  MarketGenerator(std::uint64_t seed, std::size_t symbol_count);

  // The current row of every symbol, in a fixed order.
  const std::vector<SymbolRow>& rows() const noexcept { return rows_; }

  // The whole universe as a snapshot message.
  Snapshot snapshot() const { return Snapshot{rows_}; }

  // Moves `count` distinct symbols (all of them when `count` is larger) one
  // step along their walk and returns their new rows as an update message.
  Update step(std::size_t count);

  // The `count` best after-hours movers, best first.
  AfterHoursGainers after_hours(std::size_t count);

 private:
  struct Walk {
    double previous_close;
    double shares_outstanding;
    double average_volume;  // a full day's, for the relative volume
    double activity;        // today's trading relative to the average day
    double level;           // the price the day has moved to, which the walk keeps near
    double minutes_open;
  };

  // The day so far: how long the market has been open, and how the whole
  // market and each sector moved, in percent.
  struct Session {
    double minutes_open;
    double market_move;
    std::vector<double> sector_moves;
  };

  SymbolRow new_row(std::string sym, Walk& walk);
  void move(SymbolRow& row, Walk& walk);

  Random random_;
  Session session_;
  std::vector<SymbolRow> rows_;
  std::vector<Walk> walks_;
  std::vector<std::size_t> order_;  // scratch for picking distinct symbols
};

}  // namespace scanner::sim
