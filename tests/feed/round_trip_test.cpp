#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "feed/encode_ws_message.hpp"
#include "feed/ws_message.hpp"
#include "sim/market_generator.hpp"

namespace scanner {
namespace {

// A failed decode ends this call before the result is dereferenced, leaving the form that follows
// untried; the caller carries on.
void expect_round_trip(const WsMessage& message) {
  for (const auto form : {MessageForm::Object, MessageForm::Positional}) {
    SCOPED_TRACE(form == MessageForm::Object ? "object form" : "positional form");
    const std::string text = encode_ws_message(message, form);
    const auto decoded = decode_ws_message(text);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().reason << " at " << decoded.error().offset;
    EXPECT_TRUE(*decoded == message) << text.substr(0, 400);
  }
}

TEST(RoundTrip, GeneratedMarkets) {
  for (const std::uint64_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    sim::MarketGenerator market(seed, 300);
    expect_round_trip(market.snapshot());
    // Each step advances the same market, so the after-hours list below comes from a market
    // already moved five times.
    for (int step = 0; step < 5; ++step)
      expect_round_trip(market.step(40));
    expect_round_trip(market.after_hours(20));
    expect_round_trip(Ping{});
  }
}

TEST(RoundTrip, ExtremeValues) {
  constexpr auto max_double = std::numeric_limits<double>::max();
  // The name's length is given because the text contains a NUL: 13 bytes are written and the 14th
  // is the literal's own terminator, so the name also ends in a NUL. The empty sector must come
  // back as an empty text, not as none.
  const SymbolRow extremes{
      .sym = "Q\"\\/\b\f\n\r\t\x01\x1F",
      .name = std::string("nul \0 \xC3\xA9 \xF0\x9F\x98\x80", 14),
      .last = max_double,
      .chg = -0.0,
      .vol = std::numeric_limits<std::int64_t>::min(),
      .rvol = std::numeric_limits<double>::denorm_min(),
      .float_shares = std::numeric_limits<std::int64_t>::max(),
      .gap = -max_double,
      .hod = 0.1,
      .hodc = std::numeric_limits<std::uint32_t>::max(),
      .dvol = 1e22,
      .mcap = 123456789012345678.0,
      .sector = "",
      .tc = 0,
      .vpm = -1,
  };
  // The second row leaves its optional fields unset, next to one that fills them.
  expect_round_trip(Update{{extremes, SymbolRow{.sym = "ONLY"}}});
}

// Both generators get the same calls in the same order, since a step changes the rows that later
// calls work from.
TEST(MarketGenerator, IsDeterministicAndPlausible) {
  sim::MarketGenerator first(7, 500);
  sim::MarketGenerator second(7, 500);
  EXPECT_EQ(first.rows(), second.rows());
  EXPECT_EQ(first.step(50), second.step(50));
  EXPECT_EQ(first.after_hours(10), second.after_hours(10));
  EXPECT_NE(first.rows(), sim::MarketGenerator(8, 500).rows());

  std::set<std::string> tickers;
  for (const auto& row : first.rows()) {
    EXPECT_TRUE(tickers.insert(row.sym).second) << row.sym;
    EXPECT_GE(row.sym.size(), 1u);
    EXPECT_LE(row.sym.size(), 5u);
    EXPECT_EQ(row.sym.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
    EXPECT_GT(row.last, 0.0);
    EXPECT_GE(row.hod, row.last);
    EXPECT_GT(row.vol, 0);
    EXPECT_DOUBLE_EQ(row.dvol, std::round(row.last * static_cast<double>(row.vol)));
  }
  // Asking for 600 rows of a 500-symbol market gives 500.
  const auto update = first.step(600);
  EXPECT_EQ(update.symbols.size(), 500u);
}

}  // namespace
}  // namespace scanner
