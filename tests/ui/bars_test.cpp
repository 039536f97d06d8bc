/*
 * Checks two text bars as lines of styled spans, without drawing them. tab_bar_line turns a
 * ViewState into nine tab labels and an optional search or filter text; key_hints_line turns a
 * scroll offset and a row count into key names and a position. The text is compared joined
 * together and the styles span by span, so the tests also depend on how a line is divided into
 * spans.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "line_text.hpp"
#include "tui/width.hpp"
#include "ui/key_hints.hpp"
#include "ui/tab_bar.hpp"
#include "ui_lines.hpp"

namespace scanner {
namespace {

using testing::text_of;
namespace colors = tui::colors;

constexpr std::string_view ALL_TABS =
    "[1:Volume] [2:Gainers] [3:Losers] [4:Gaps] [5:Active] [6:HOD] [7:Vol/Min] [8:All] [9:AH]";

TEST(TabBar, TextFollowsSearchState) {
  struct Case {
    const char* name;
    std::string search_text;
    bool search_mode;
    std::string expected_tail;  // after the tabs
  };
  // Search mode decides first: it shows the prompt even for an empty text, with an underscore
  // after what was typed. Outside it, a text shows as a filter and an empty one shows nothing.
  const Case cases[] = {
      {"no search", "", false, ""},
      {"search mode, empty text", "", true, "  Search: _"},
      {"typing", "nv", true, "  Search: nv_"},
      {"confirmed, shown as typed", "nv", false, "  Filter: nv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ViewState view;
    view.search_text = c.search_text;
    view.search_mode = c.search_mode;
    const tui::Line line = tab_bar_line(view);
    EXPECT_EQ(text_of(line), std::string(ALL_TABS) + c.expected_tail);
    // Without a tail the last span is a tab, whose colour depends on which tab is active.
    if (!c.expected_tail.empty()) {
      EXPECT_EQ(line.spans.back().style.fg, c.search_mode ? colors::YELLOW : colors::CYAN);
    }
  }
  EXPECT_EQ(tui::text_width(ALL_TABS), 88u);
}

TEST(TabBar, MarksTheActiveTab) {
  const tui::Style active{.fg = colors::BLACK, .bg = colors::BRIGHT_WHITE, .bold = true};
  const tui::Style active_after_hours{.fg = colors::BLACK, .bg = colors::CYAN, .bold = true};
  const tui::Style inactive{.fg = colors::DARK_GRAY};
  // active_tab counts from 0 and the labels from 1, so tab 8 is [9:AH], the one with a cyan
  // background.
  for (std::uint8_t tab = 0; tab < 9; ++tab) {
    SCOPED_TRACE(int{tab});
    ViewState view;
    view.active_tab = tab;
    const tui::Line line = tab_bar_line(view);
    for (const tui::Span& span : line.spans) {
      if (span.text == " ") {
        EXPECT_EQ(span.style, tui::Style{});
        continue;
      }
      const bool is_active = span.text.starts_with("[" + std::to_string(tab + 1) + ":");
      const tui::Style expected = !is_active ? inactive : tab == 8 ? active_after_hours : active;
      EXPECT_EQ(span.style, expected) << span.text;
    }
  }
}

TEST(KeyHints, PositionFigure) {
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* name;
    std::uint64_t scroll_offset;
    std::uint64_t rows;
    std::string expected;
  };
  // The figure is offset + 1, held to the number of rows: of 50 rows, offset 0 gives 1/50 and 60
  // gives 50/50. With no rows it is 0/0. Adding 1 to the largest offset would wrap to 0, so the
  // sum has to saturate.
  const Case cases[] = {
      {"empty view", 0, 0, "0/0"},
      {"top", 0, 50, "1/50"},
      {"last row", 49, 50, "50/50"},
      {"beyond the end", 60, 50, "50/50"},
      {"largest offset saturates", max, max, std::to_string(max) + "/" + std::to_string(max)},
  };
  const std::string keys = "1-9:tabs  ↑↓jk:scroll  PgUp/PgDn:page  /:search  Esc:clear  q:quit  ";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const tui::Line line = key_hints_line(c.scroll_offset, c.rows);
    EXPECT_EQ(text_of(line), keys + c.expected);
    EXPECT_EQ(line.spans.back().style, tui::Style{.fg = colors::DARK_GRAY});
    EXPECT_EQ(line.spans.front().style, tui::Style{.fg = colors::YELLOW});
    EXPECT_EQ(line.spans[1].style, tui::Style{});
  }
}

}  // namespace
}  // namespace scanner
