/*
 * Draws whole screens from a MarketState and compares them line by line as text and, at chosen
 * cells, by style. The layout under test is a summary box on rows 0 to 5 and the scanner box from
 * row 6 to the bottom: tabs on row 7, a blank line, the header on row 9, the table from row 10,
 * and the key hints above the border. render_screen serves tests of one frame; a ScreenRig draws
 * several in turn, so that scrolling and resizing can be tested.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "market_fixture.hpp"
#include "support/screen.hpp"
#include "tui/width.hpp"
#include "ui/tabs.hpp"

namespace scanner {
namespace {

using testing::render_screen;
using testing::Screen;
using testing::ScreenRig;
namespace colors = tui::colors;

constexpr std::uint16_t WIDTH = 100;
const tui::Style SHADED{.bg = tui::Color::rgb(20, 20, 28)};

std::string repeat(std::string_view glyph, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i)
    out += glyph;
  return out;
}

// A row of a box `width` cells wide with `content` inside, padded with blanks.
std::string boxed(const std::string& content, std::size_t width = WIDTH) {
  // Measured in cells, not bytes, since │ and ● take three bytes each. Without the min, content
  // wider than the box would make the unsigned padding below wrap round; with it the row gets no
  // padding and keeps its excess, so the comparison fails.
  const std::size_t used = std::min(tui::text_width(content), width - 2);
  return "│" + content + std::string(width - 2 - used, ' ') + "│";
}
std::string box_top(std::size_t width = WIDTH) {
  return "┌" + repeat("─", width - 2) + "┐";
}
std::string box_bottom(std::size_t width = WIDTH) {
  return "└" + repeat("─", width - 2) + "┘";
}

const std::string TABS =
    "[1:Volume] [2:Gainers] [3:Losers] [4:Gaps] [5:Active] [6:HOD] [7:Vol/Min] [8:All] [9:AH]";
// Plain ASCII, so substr() on it or on TABS cuts by cells. That would not hold for HINTS, whose
// arrows take three bytes each.
const std::string LIVE_HEADER =
    " Sym     Last     Chg%     Vol      RVol    Gap%     HOD      HOD#    $Vol     VPM   ";
const std::string AFTER_HOURS_HEADER = " Sym     Last     Chg%     Prev     Vol      $Vol   ";
const std::string HINTS = "1-9:tabs  ↑↓jk:scroll  PgUp/PgDn:page  /:search  Esc:clear  q:quit  ";

std::shared_ptr<Mutex<MarketState>> shared(MarketState state) {
  return std::make_shared<Mutex<MarketState>>(std::move(state));
}

// `count` priced rows S01, S02, ... in the Volume tab's order.
MarketState numbered_market(int count) {
  std::vector<testing::LiveRow> rows;
  for (int i = 1; i <= count; ++i) {
    // The volume falls from 999 for S01, so sorting by volume gives the numeric order.
    rows.push_back(
        {.sym = (i < 10 ? "S0" : "S") + std::to_string(i), .last = 1.0, .vol = 1000 - i});
  }
  return testing::market_of(rows, 50);
}

TEST(Frame, EmptyScreenBeforeData) {
  const Screen screen = render_screen(new_market_state(50), WIDTH, 24);
  const std::string version = " v0.9.251 (3c1d8a07) ";
  // Each line fills 100 cells. The title with its blanks takes 19 and the corners 2, hence WIDTH -
  // 21; the version text sits in the bottom border, right before the corner.
  std::vector<std::string> expected = {
      "┌ quorvalin Scanner " + repeat("─", WIDTH - 21) + "┐",
      boxed("● Disconnected  │  0 symbols  │  ▲ 0  ▼ 0  ─ 0"),
      boxed("Sectors:  no data"),
      boxed("$ Leaders:  no data"),
      boxed("HOD Breaks:  0 symbols"),
      "└" + repeat("─", WIDTH - 2 - version.size()) + version + "┘",
      box_top(),
      boxed(TABS),
      boxed(""),
      boxed(LIVE_HEADER),
  };
  for (int row = 10; row < 22; ++row)
    expected.push_back(boxed(""));
  expected.push_back(boxed(HINTS + "0/0"));
  expected.push_back(box_bottom());
  EXPECT_EQ(screen.lines, expected);

  struct Case {
    const char* name;
    std::uint16_t x, y;
    tui::Style expected;
  };
  const int version_x = WIDTH - 1 - static_cast<int>(version.size());
  // The position figure is reached through a byte count: HINTS has 68 cells but 72 bytes, because
  // of its two arrows. So x is 1 + 72 - 2 = 71, the last of the cells 69 to 71 that hold 0/0, and
  // a change to the hints can move it off the figure. The header style is also checked at column
  // 98, since it runs on to the border.
  const Case cases[] = {
      {"title", 2, 0, {}},
      {"version", static_cast<std::uint16_t>(version_x + 2), 5, {.fg = colors::DARK_GRAY}},
      {"border", 0, 0, {}},
      {"status dot", 1, 1, {.fg = colors::RED}},
      {"active tab", 2, 7, {.fg = colors::BLACK, .bg = colors::BRIGHT_WHITE, .bold = true}},
      {"inactive tab", 13, 7, {.fg = colors::DARK_GRAY}},
      {"table header", 2, 9, {.fg = colors::BRIGHT_WHITE, .bold = true, .underline = true}},
      {"table header right of the last column",
       WIDTH - 2,
       9,
       {.fg = colors::BRIGHT_WHITE, .bold = true, .underline = true}},
      {"position figure",
       static_cast<std::uint16_t>(1 + HINTS.size() - 2),
       22,
       {.fg = colors::DARK_GRAY}},
      {"hint key", 1, 22, {.fg = colors::YELLOW}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(screen.style_at(c.x, c.y), c.expected);
  }
}

TEST(Frame, LiveRowCellsAndColours) {
  SymbolRow row;
  row.sym = "ABCDEFG";  // cut to six letters by its column
  row.last = 10000;     // one digit too wide: the last is cut
  row.chg = 3.14159;
  row.vol = 2'500'000;
  row.rvol = 2.0;
  row.gap = -1.26;
  row.hod = 0.5;
  row.hodc = 3;
  row.dvol = 12'340'000;
  row.vpm = 999'999;
  const Screen screen = render_screen(testing::market_of(std::vector{row}), WIDTH, 24);
  // The price text 10000.00 follows a blank in a column of eight cells, so its last digit is cut.
  // 999,999 shows as 1000K because the unit is chosen before rounding.
  EXPECT_EQ(screen.lines[10],
            boxed(" ABCDEF  10000.0    +3.1%     2.5M    2.0x    -1.3%   0.5000       3   $12.3M"
                  "   1000K"));

  struct Case {
    const char* name;
    std::uint16_t x;
    tui::Style expected;
  };
  const Case cases[] = {
      {"symbol", 2, {.fg = colors::BRIGHT_WHITE, .bold = true}},
      {"last", 10, {}},
      {"change by sign", 23, {.fg = colors::GREEN}},
      {"relative volume by level", 38, {.fg = colors::CYAN}},
      {"gap by sign", 46, {.fg = colors::RED}},
      {"high-of-day count", 68, {.fg = colors::YELLOW}},
      {"volume per minute", 80, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(screen.style_at(c.x, 10), c.expected);
  }
}

TEST(Frame, ScrollWindowAndShading) {
  struct Case {
    const char* name;
    std::uint64_t scroll_offset;
    std::vector<std::string> first_column;  // rows 10 to 21
    std::string position;
  };
  // Twelve rows fit. Offset 25 is not pulled back to fill the window: five rows show and seven
  // stay empty. An offset past the end is held to the last row, so 100 shows S30.
  const Case cases[] = {
      {"top",
       0,
       {"S01", "S02", "S03", "S04", "S05", "S06", "S07", "S08", "S09", "S10", "S11", "S12"},
       "1/30"},
      {"last rows", 25, {"S26", "S27", "S28", "S29", "S30"}, "26/30"},
      {"past the end shows the last row alone", 100, {"S30"}, "30/30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MarketState state = numbered_market(30);
    state.view.scroll_offset = c.scroll_offset;
    const Screen screen = render_screen(std::move(state), WIDTH, 24);
    for (std::uint16_t y = 10; y < 22; ++y) {
      const std::size_t i = y - 10u;
      const std::string prefix = "│ " + (i < c.first_column.size() ? c.first_column[i] : "   ");
      EXPECT_EQ(screen.lines[y].substr(0, prefix.size()), prefix) << y;
      // The window's first row is never shaded; shading runs to the box.
      const tui::Style background = i % 2 == 1 && i < c.first_column.size() ? SHADED : tui::Style{};
      // Column 98 lies right of the last table column and column 8 in the gap after the symbol, so
      // the two catch shading that covers only the cells with text.
      EXPECT_EQ(screen.style_at(WIDTH - 2, y).bg, background.bg) << y;
      EXPECT_EQ(screen.style_at(8, y).bg, background.bg) << y;
    }
    EXPECT_EQ(screen.lines[22], boxed(HINTS + c.position));
  }
}

// Shading goes by the place in the window, not by the row of the market: S02 is shaded as the
// second row and loses its shading at the top. One rig draws both frames, so the second draw has
// to replace the backgrounds left by the first.
TEST(Frame, ScrollingMovesTheShadedRowToTheUnshadedTop) {
  ScreenRig rig(WIDTH, 24);
  const auto market = shared(numbered_market(30));
  const Screen before = rig.draw(market);
  EXPECT_TRUE(before.lines[11].starts_with("│ S02 ")) << before.lines[11];
  EXPECT_EQ(before.style_at(1, 11).bg, SHADED.bg);

  // The temporary that lock() returns ends with this statement, so the market is not held locked
  // into the next draw.
  market->lock()->view.scroll_offset = 1;
  const Screen after = rig.draw(market);
  EXPECT_TRUE(after.lines[10].starts_with("│ S02 ")) << after.lines[10];
  EXPECT_EQ(after.style_at(1, 10).bg, tui::Color{});
  EXPECT_EQ(after.style_at(1, 11).bg, SHADED.bg);
}

TEST(Frame, AfterHoursTab) {
  MarketState state = new_market_state(50);
  state.view.active_tab = static_cast<std::uint8_t>(Tab::AfterHours);
  state.after_hours = {
      {.sym = "NVDA",
       .name = std::nullopt,
       .last = 120.5,
       .prev = 110,
       .chg = 9.5,
       .vol = 1200,
       .dvol = 144'600},
      {.sym = "TSLA",
       .name = std::nullopt,
       .last = 0.5,
       .prev = 0.55,
       .chg = -9.1,
       .vol = 50,
       .dvol = 25},
  };
  const Screen screen = render_screen(std::move(state), WIDTH, 24);
  EXPECT_EQ(screen.lines[9], boxed(AFTER_HOURS_HEADER));
  EXPECT_EQ(screen.lines[10], boxed(" NVDA     120.50    +9.5%   110.00       1K    $145K"));
  EXPECT_EQ(screen.lines[11], boxed(" TSLA     0.5000    -9.1%   0.5500       50      $25"));
  EXPECT_EQ(screen.lines[22], boxed(HINTS + "1/2"));

  const tui::Style header{.fg = colors::CYAN, .bold = true, .underline = true};
  EXPECT_EQ(screen.style_at(2, 9), header);
  EXPECT_EQ(screen.style_at(WIDTH - 2, 9), header);
  EXPECT_EQ(screen.style_at(30, 10), tui::Style{.fg = colors::DARK_GRAY});  // prev
  // The second table row is shaded, so the red comes with a background.
  EXPECT_EQ(screen.style_at(22, 11), (tui::Style{.fg = colors::RED, .bg = SHADED.bg}));
  const int after_hours_tab = screen.column_of(7, "[9:AH]");
  EXPECT_EQ(screen.style_at(static_cast<std::uint16_t>(after_hours_tab), 7),
            (tui::Style{.fg = colors::BLACK, .bg = colors::CYAN, .bold = true}));
  EXPECT_EQ(screen.style_at(2, 7), tui::Style{.fg = colors::DARK_GRAY});
}

TEST(Frame, SearchAndFilterOnTheTabBar) {
  struct Case {
    const char* name;
    std::uint16_t width;
    std::string text;
    bool search_mode;
    std::string expected_tab_row;
  };
  // The tabs take 88 cells. A width of 92 leaves 90 inside the borders, room for the two blanks
  // before the filter text and nothing of the text itself; a width of 40 leaves 38 and cuts the
  // tabs.
  const Case cases[] = {
      {"typing", 120, "nv", true, boxed(TABS + "  Search: nv_", 120)},
      {"filter", 120, "nv", false, boxed(TABS + "  Filter: nv", 120)},
      {"narrow bar loses the filter first", 92, "nv", false, boxed(TABS + "  ", 92)},
      {"narrow bar cuts the tabs", 40, "", false, boxed(TABS.substr(0, 38), 40)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MarketState state = new_market_state(50);
    state.view.search_text = c.text;
    state.view.search_mode = c.search_mode;
    const Screen screen = render_screen(std::move(state), c.width, 24);
    EXPECT_EQ(screen.lines[7], c.expected_tab_row);
  }
}

TEST(Frame, NarrowTerminalCutsTheTable) {
  const Screen screen = render_screen(numbered_market(3), 40, 24);
  // The borders leave 38 cells, and the cut goes straight through the RVol heading instead of
  // dropping the column whole.
  EXPECT_EQ(screen.lines[9], boxed(LIVE_HEADER.substr(0, 38), 40));
  EXPECT_EQ(screen.lines[10], boxed(" S01        1.00        -      999    ", 40));
}

TEST(Frame, SmallTerminals) {
  struct Case {
    const char* name;
    std::uint16_t rows;
    std::vector<std::string> expected_scanner;  // from row 6
  };
  // The scanner box gets what is left below the six rows of the summary. 12 rows leave 6, four of
  // them inside the border, for tabs, blank line, header and hints; the position still counts the
  // three rows that have no room. 11 rows leave an interior of three, where nothing is drawn.
  const Case cases[] = {
      {"interior of four rows: the table header alone",
       12,
       {box_top(), boxed(TABS), boxed(""), boxed(LIVE_HEADER), boxed(HINTS + "1/3"), box_bottom()}},
      {"interior of three rows: the border alone",
       11,
       {box_top(), boxed(""), boxed(""), boxed(""), box_bottom()}},
      {"no room for the scanner", 6, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Screen screen = render_screen(numbered_market(3), WIDTH, c.rows);
    // Has to hold before begin() + 6 is formed, which would lie past the end with fewer than six
    // lines. With exactly six it equals end() and the list is empty.
    ASSERT_EQ(screen.lines.size(), c.rows);
    EXPECT_EQ(screen.lines[4], boxed("HOD Breaks:  0 symbols"));
    const std::vector<std::string> scanner(screen.lines.begin() + 6, screen.lines.end());
    EXPECT_EQ(scanner, c.expected_scanner);
  }
}

TEST(Frame, TinyTerminalsDrawWhatFits) {
  // A size such as 1x1 has no room for an interior. The test asks that drawing gets through and
  // gives the right number of lines, not what they hold.
  for (const auto& [columns, rows] : {std::pair{1, 1}, {2, 2}, {3, 4}, {5, 7}, {8, 12}, {200, 3}}) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    const Screen screen = render_screen(numbered_market(5), static_cast<std::uint16_t>(columns),
                                        static_cast<std::uint16_t>(rows));
    EXPECT_EQ(screen.lines.size(), static_cast<std::size_t>(rows));
  }
}

TEST(Frame, ResizeRedrawsAtTheNewSize) {
  ScreenRig rig(WIDTH, 24);
  const auto market = shared(numbered_market(3));
  (void)rig.draw(market);
  rig.backend().resize({60, 30});
  const Screen screen = rig.draw(market);
  ASSERT_EQ(screen.lines.size(), 30u);
  EXPECT_EQ(screen.lines[6], box_top(60));
  EXPECT_EQ(screen.lines[29], box_bottom(60));
  // The 58 cells inside the border hold the hints up to Esc:clear exactly; q:quit and the position
  // are cut.
  EXPECT_EQ(screen.lines[28],
            boxed("1-9:tabs  ↑↓jk:scroll  PgUp/PgDn:page  /:search  Esc:clear", 60));
}

}  // namespace
}  // namespace scanner
