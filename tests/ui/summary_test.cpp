/*
 * Builds small markets, summarizes them and checks the four summary lines as text, as figures and
 * as styles. Rows go through market_of into a MarketState, summarize_market reduces that to a
 * MarketSummary, and summary_lines lays it out. A thread through the cases is which figures skip
 * rows with a price of zero: the symbol count and dollar leaders do, while changes, sectors and
 * HOD counts include them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line_text.hpp"
#include "market_fixture.hpp"
#include "shortcuts/screen_parts.hpp"
#include "ui/header.hpp"
#include "ui/market_summary.hpp"
#include "ui_lines.hpp"

namespace scanner {
namespace {

using testing::text_of;
namespace colors = tui::colors;

// Arguments follow the order in which the cases need them, so a case can stop at the last figure
// it uses; what is left out is an absent sector or a zero.
SymbolRow row(std::string sym, double last, std::optional<double> chg,
              std::optional<std::string> sector = std::nullopt, double dvol = 0,
              std::uint32_t hodc = 0) {
  SymbolRow r;
  r.sym = std::move(sym);
  r.last = last;
  r.chg = chg;
  r.sector = std::move(sector);
  r.dvol = dvol;
  r.hodc = hodc;
  return r;
}

// The lines come in a fixed order: status, sectors, dollar leaders, HOD breaks. The cases pick one
// by its index.
std::array<tui::Line, 4> lines_for(const std::vector<SymbolRow>& rows, bool connected = false) {
  const MarketState state = testing::market_of(rows);
  return summary_lines(summarize_market(state), connected);
}

TEST(Summary, LineTexts) {
  struct Case {
    const char* name;
    std::vector<SymbolRow> rows;
    std::size_t line;
    std::string expected;
  };
  // Sectors are ranked by the size of their average change, ignoring its sign: Energy 3.4, Tech
  // (1.0 + 1.4) / 2 = 1.2, Health 0.5; Utilities at 0.1 comes fourth and is cut. Rows without a
  // change or a sector add nothing. In the flat case two priced rows less three rising ones would
  // give -1, so 0 is shown. Among dollar leaders, C has the largest figure but no price. For HOD,
  // D is counted in the 4 symbols though only three are named, and E with zero breaks is not.
  const Case cases[] = {
      {"empty market status", {}, 0, "● Disconnected  │  0 symbols  │  ▲ 0  ▼ 0  ─ 0"},
      {"empty market sectors", {}, 1, "Sectors:  no data"},
      {"empty market leaders", {}, 2, "$ Leaders:  no data"},
      {"empty market hod", {}, 3, "HOD Breaks:  0 symbols"},
      {"counts ignore price for changes",
       {row("A", 10, 1.5), row("B", 0, -2.0), row("C", 5, std::nullopt)},
       0,
       "● Disconnected  │  2 symbols  │  ▲ 1  ▼ 1  ─ 0"},
      {"flat count never negative",
       {row("A", 10, 1.5), row("B", 0, 2.0), row("C", 5, 3.0)},
       0,
       "● Disconnected  │  2 symbols  │  ▲ 3  ▼ 0  ─ 0"},
      {"sectors by average magnitude",
       {row("A", 1, 1.0, "Tech"), row("B", 1, 1.4, "Tech"), row("C", 1, -3.4, "Energy"),
        row("D", 0, 0.5, "Health"), row("E", 1, -0.1, "Utilities"), row("F", 1, std::nullopt, "X"),
        row("G", 1, 9.0)},
       1,
       "Sectors:  Energy -3.4%  ·  Tech +1.2%  ·  Health +0.5%"},
      {"sector name cut to 12 characters",
       {row("A", 1, 0.0, "Communication Services")},
       1,
       "Sectors:  Communicatio +0.0%"},
      {"sector without change is no data",
       {row("A", 1, std::nullopt, "Tech")},
       1,
       "Sectors:  no data"},
      {"dollar leaders, priced rows only",
       {row("A", 1, 0.0, std::nullopt, 950), row("B", 1, 0.0, std::nullopt, 2'340'000),
        row("C", 0, 0.0, std::nullopt, 9e9), row("D", 1, 0.0, std::nullopt, 10),
        row("E", 1, 0.0, std::nullopt, 5000)},
       2,
       "$ Leaders:  B $2.3M  ·  E $5K  ·  A $950"},
      {"hod leaders",
       {row("A", 0, 0.0, std::nullopt, 0, 3), row("B", 1, 0.0, std::nullopt, 0, 5),
        row("C", 1, 0.0, std::nullopt, 0, 2), row("D", 1, 0.0, std::nullopt, 0, 1),
        row("E", 1, 0.0)},
       3,
       "HOD Breaks:  4 symbols  ·  Top: B 5x  A 3x  C 2x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_of(lines_for(c.rows)[c.line]), c.expected);
  }
}

TEST(Summary, CountsAndLeadersAcrossManyRows) {
  // More rows than the walk takes in one block, with the leaders late.
  std::vector<SymbolRow> rows;
  for (int i = 0; i < 300; ++i) {
    // By the remainder of i / 3, a hundred rows each have no change, a rise and a fall.
    const std::optional<double> chg =
        i % 3 == 0 ? std::nullopt : std::optional<double>(i % 3 == 1 ? 1.0 : -1.0);
    // Every fifth row is unpriced, leaving 240 of 300 as the symbol count. The HOD count is zero
    // for the six multiples of 50, which gives 294 rows with breaks.
    rows.push_back(row("S" + std::to_string(i), i % 5 == 0 ? 0 : 1, chg,
                       i % 2 == 0 ? std::optional<std::string>("Even") : std::nullopt,
                       static_cast<double>(i % 100), static_cast<std::uint32_t>(i % 50)));
  }
  // Row 250 gets the largest dollar figure on purpose: 250 is a multiple of 5, so it has no price
  // and must lose to row 251.
  rows[250].dvol = 2e9;
  rows[251].dvol = 1e9;
  rows[251].hodc = 1000;
  const MarketState state = testing::market_of(rows);
  const MarketSummary summary = summarize_market(state);
  EXPECT_EQ(summary.symbol_count, 240u);
  EXPECT_EQ(summary.up_count, 100u);
  EXPECT_EQ(summary.down_count, 100u);
  EXPECT_EQ(summary.hod_count, 294u);
  // Odd rows have no sector, and they must not be gathered into a nameless one.
  ASSERT_EQ(summary.top_sectors.size(), 1u);
  EXPECT_EQ(summary.top_sectors[0].sector, "Even");
  ASSERT_EQ(summary.dollar_leaders.size(), 3u);
  EXPECT_EQ(summary.dollar_leaders[0].sym, "S251");  // S250 is unpriced
  ASSERT_EQ(summary.hod_leaders.size(), 3u);
  EXPECT_EQ(summary.hod_leaders[0].sym, "S251");
  EXPECT_EQ(summary.hod_leaders[0].hodc, 1000u);
}

TEST(Summary, Styles) {
  const auto disconnected = lines_for({});
  EXPECT_EQ(disconnected[0].spans[0].style.fg, colors::RED);
  // One rising, one falling and one flat row, each in its own sector, so each color has a span to
  // be found in. Only A has dollar volume and HOD breaks.
  const auto lines = lines_for(
      {row("A", 1, 2.0, "Tech", 5e6, 4), row("B", 1, -1.0, "Energy"), row("C", 1, 0.0, "Flat")},
      true);
  EXPECT_TRUE(text_of(lines[0]).starts_with("● Connected  │  3 symbols"));
  EXPECT_EQ(lines[0].spans[0].style.fg, colors::GREEN);

  struct Case {
    const char* name;
    // Refers to an element of `lines`, which has to outlive the cases.
    const tui::Line& line;
    std::string span;
    tui::Style expected;
  };
  const Case cases[] = {
      {"up count", lines[0], "▲ 1", {.fg = colors::GREEN}},
      {"down count", lines[0], "▼ 1", {.fg = colors::RED}},
      {"flat count", lines[0], "─ 1", {.fg = colors::DARK_GRAY}},
      {"sector label", lines[1], "Sectors:  ", {.fg = colors::DARK_GRAY}},
      {"rising sector", lines[1], "+2.0%", {.fg = colors::GREEN}},
      {"falling sector", lines[1], "-1.0%", {.fg = colors::RED}},
      {"flat sector", lines[1], "+0.0%", {.fg = colors::BRIGHT_WHITE}},
      {"leader symbol", lines[2], "A", {.fg = colors::BRIGHT_WHITE, .bold = true}},
      {"leader figure", lines[2], " $5.0M", {}},
      {"hod symbol", lines[3], "A", {.fg = colors::YELLOW, .bold = true}},
      {"hod count", lines[3], " 4x", {.fg = colors::YELLOW}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The span's whole text must match, so the cases also fix how a line is divided: " $5.0M" is
    // found only if the figure, with its leading space, is a span apart from the symbol.
    const auto found = std::find_if(c.line.spans.begin(), c.line.spans.end(),
                                    [&](const tui::Span& s) { return s.text == c.span; });
    // Ends the test before `found` is dereferenced; cases after a missing span are then not run.
    ASSERT_NE(found, c.line.spans.end());
    EXPECT_EQ(found->style, c.expected);
  }
}

}  // namespace
}  // namespace scanner
