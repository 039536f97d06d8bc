// Text from the feed that a terminal could measure differently from the
// program, drawn through the whole screen: what the cells hold, what reaches
// the terminal, and that every row still ends at the box's right border.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../tui/fd_pair.hpp"
#include "market_fixture.hpp"
#include "support/screen.hpp"
#include "tui/ansi_backend.hpp"
#include "tui/width.hpp"

namespace scanner {
namespace {

using testing::render_screen;
using testing::Screen;

constexpr std::uint16_t WIDTH = 100, HEIGHT = 30;
// Counted from 0. The last two lines of the screen hold the key hints and the bottom border, hence
// the HEIGHT - 2 below.
constexpr std::uint16_t FIRST_TABLE_ROW = 10;

std::string repeat(std::string_view text, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i)
    out += text;
  return out;
}

const std::string ACUTE = "\u0301";

struct Case {
  const char* name;
  std::string sym;
  std::string shown;  // the symbol column as drawn, after its leading blank
};

// Built on the first call and kept, so references into it stay valid for the whole run.
const std::vector<Case>& cases() {
  // The symbol column is six cells wide. Hidden characters take none, so ABCD is padded with two
  // blanks; 中文中 fills the six with three characters; after ABCDE one cell is left, too few for 中,
  // and stays blank. In the control case the escape, carriage return and line feed vanish and the
  // printable [2J remains.
  static const std::vector<Case> table{
      {"right-to-left override", "\u202EABCD", "ABCD  "},
      {"bidirectional isolate and marks", "\u2067AB\u2069\u200EC\u200F\u061C", "ABC   "},
      {"embedding and its end", "\u202BXY\u202C", "XY    "},
      {"zero-width space, joiners and word joiner", "A\u200BB\u200CC\u200DD\u2060E", "ABCDE "},
      {"byte-order mark", "\uFEFFXYZ", "XYZ   "},
      {"soft hyphen", "AB\u00ADC", "ABC   "},
      {"a letter and thousands of accents", "E" + repeat(ACUTE, 3000), "E" + repeat(ACUTE, 4)},
      {"accents on every letter", repeat("a" + repeat(ACUTE, 6), 8),
       repeat("a" + repeat(ACUTE, 4), 6)},
      {"a symbol far longer than its column", repeat("W", 100'000), "WWWWWW"},
      {"wide characters", "中文中文", "中文中"},
      {"wide character that does not fit whole", "ABCDE中", "ABCDE "},
      {"controls", "A\x1b[2J\r\nB", "A[2JB "},
  };
  return table;
}

MarketState market_of_cases() {
  std::vector<testing::LiveRow> rows;
  for (std::size_t i = 0; i < cases().size(); ++i) {
    // Falling volumes keep the table in the order of the cases.
    rows.push_back({.sym = cases()[i].sym, .last = 1.0, .vol = 1000 - static_cast<int>(i)});
  }
  return testing::market_of(rows);
}

// What an ANSI terminal receives for the whole of `screen`.
std::string terminal_bytes(const Screen& screen) {
  tui::testing::FdPair pipe;
  tui::AnsiBackend backend(pipe.write_end());
  // The updates point into screen.cells, so the screen has to live until draw() has used them.
  std::vector<tui::CellUpdate> updates;
  const tui::Rect area = screen.cells.area();
  for (std::uint16_t y = 0; y < area.height; ++y) {
    for (std::uint16_t x = 0; x < area.width; ++x) {
      // Cells of width 0 have nothing of their own to send, as with the second half of 中.
      if (screen.cells.at(x, y).width != 0)
        updates.push_back({x, y, &screen.cells.at(x, y)});
    }
  }
  EXPECT_FALSE(backend.draw(updates));
  EXPECT_FALSE(backend.flush());
  return pipe.drain();
}

TEST(FeedText, NeverBreaksTheScreen) {
  const Screen screen = render_screen(market_of_cases(), WIDTH, HEIGHT);
  ASSERT_LE(FIRST_TABLE_ROW + cases().size(), HEIGHT - 2u) << "every case on screen";
  // The first row's price sets the column that the other rows are held to. A symbol measured
  // wrongly would push its own price sideways.
  const int last_column = screen.column_of(FIRST_TABLE_ROW, "1.00");
  ASSERT_GT(last_column, 0);
  for (std::size_t i = 0; i < cases().size(); ++i) {
    const Case& c = cases()[i];
    SCOPED_TRACE(c.name);
    const auto y = static_cast<std::uint16_t>(FIRST_TABLE_ROW + i);
    const std::string& line = screen.lines[y];
    const std::string row_start = "│ " + c.shown;
    // Compares the start of the row only: it shows that four accents are kept but would also pass
    // with a fifth, which the search through the bytes below rules out.
    EXPECT_EQ(line.substr(0, row_start.size()), row_start);
    EXPECT_EQ(tui::text_width(line), WIDTH);
    EXPECT_EQ(screen.cells.at(WIDTH - 1, y).symbol(), "│") << "the right border in place";
    EXPECT_EQ(screen.column_of(y, "1.00"), last_column) << "the columns in place";
  }

  const std::string bytes = terminal_bytes(screen);
  for (const char* hidden :
       {"\u202E", "\u2067", "\u2069", "\u200E", "\u200F", "\u061C", "\u202B", "\u202C", "\u200B",
        "\u200C", "\u200D", "\u2060", "\uFEFF", "\u00AD"}) {
    EXPECT_EQ(bytes.find(hidden), std::string::npos)
        << "U+" << std::hex << static_cast<int>(hidden[1] & 0xff);
  }
  EXPECT_EQ(bytes.find(repeat(ACUTE, 5)), std::string::npos) << "more than 4 marks on a cell";
  // Drawing and flushing do not clear the screen themselves, so this sequence could come only from
  // the symbol that contains it.
  EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
}

// Four accents survive in each place, and U+0301 takes two bytes in UTF-8: 2 places x 4 accents x
// 2 bytes = 16 bytes more than a bare E, although 100,000 accents came in.
TEST(FeedText, ALetterWithThousandsOfAccentsCostsNoMoreThanAShortSymbol) {
  const auto bytes_for = [](std::string sym) {
    return terminal_bytes(render_screen(testing::market_of(std::vector<testing::LiveRow>{
                                            {.sym = std::move(sym), .last = 1.0}}),
                                        WIDTH, HEIGHT))
        .size();
  };
  // The symbol shows twice: in the table and among the dollar leaders.
  EXPECT_EQ(bytes_for("E" + repeat(ACUTE, 100'000)), bytes_for("E") + 2 * 4 * ACUTE.size());
}

}  // namespace
}  // namespace scanner
