#include "sim/market_generator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace scanner {
namespace {

// What a glance at the screen shows of a market: the share of symbols in
// each of the groups a trader would judge it by.
struct MarketShape {
  double within_five_percent = 0;  // of the previous close
  double strong_movers = 0;        // 10% or more either way
  double breaking_highs = 0;       // hodc not 0
  double above_a_billion = 0;      // dollar volume
  double median_dollar_volume = 0;
};

MarketShape shape_of(const std::vector<SymbolRow>& rows) {
  MarketShape shape;
  std::vector<double> dollar_volumes;
  for (const auto& row : rows) {
    const double change = std::abs(row.chg.value_or(0.0));
    shape.within_five_percent += change <= 5.0;
    shape.strong_movers += change >= 10.0;
    shape.breaking_highs += row.hodc != 0;
    shape.above_a_billion += row.dvol > 1e9;
    dollar_volumes.push_back(row.dvol);
  }
  const auto count = static_cast<double>(rows.size());
  shape.within_five_percent /= count;
  shape.strong_movers /= count;
  shape.breaking_highs /= count;
  shape.above_a_billion /= count;
  std::nth_element(dollar_volumes.begin(), dollar_volumes.begin() + dollar_volumes.size() / 2,
                   dollar_volumes.end());
  shape.median_dollar_volume = dollar_volumes[dollar_volumes.size() / 2];
  return shape;
}

void expect_believable(const MarketShape& shape) {
  EXPECT_GE(shape.within_five_percent, 0.85);
  EXPECT_GT(shape.strong_movers, 0.002);
  EXPECT_LT(shape.strong_movers, 0.04);
  EXPECT_GT(shape.breaking_highs, 0.03);
  EXPECT_LT(shape.breaking_highs, 0.35);
  EXPECT_GT(shape.above_a_billion, 0.0);
  EXPECT_LT(shape.above_a_billion, 0.03);
  EXPECT_LT(shape.median_dollar_volume, 1e8);
}

// A market as the simulator starts it looks like a trading day: most symbols
// near their previous close, a handful of strong movers, a minority breaking
// their highs, a few names above a billion dollars traded.
TEST(MarketGenerator, LooksLikeATradingDay) {
  for (const std::uint64_t seed : {1u, 2u, 2024u}) {
    SCOPED_TRACE(seed);
    expect_believable(shape_of(sim::MarketGenerator(seed, 5'000).rows()));
  }
}

// ... and still does after half an hour of the simulator's default pace
// (4 updates of 200 rows a second): the walk neither drifts away nor lets
// most symbols break their highs.
TEST(MarketGenerator, StaysLikeATradingDay) {
  sim::MarketGenerator market(1, 5'000);
  for (int update = 0; update < 4 * 1800; ++update)
    market.step(200);
  expect_believable(shape_of(market.rows()));
}

}  // namespace
}  // namespace scanner
