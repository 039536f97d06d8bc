/*
 * Paints strings, lines, borders and tables into small in-memory buffers and checks the cells that
 * result. Row text is compared through row_text; single cells are then examined for style and
 * width where the text alone would not show a difference. Two rules recur throughout: writing is
 * cut at the edge of the buffer, area or column, and a wide character takes two cells that are
 * kept or blanked together.
 */
#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "buffer_text.hpp"
#include "common/utf8.hpp"
#include "tui/block.hpp"
#include "tui/buffer.hpp"
#include "tui/table.hpp"
#include "tui/text.hpp"

namespace tui {
namespace {

using testing::row_text;

// Each of these styles sets a single attribute, so after one is laid over another a test can tell
// which attribute came from which.
constexpr Style RED{.fg = colors::RED};
constexpr Style BOLD{.bold = true};
constexpr Style SHADED{.bg = Color::rgb(20, 20, 28)};

TEST(SetString, CellsWidthsAndCuts) {
  struct Case {
    const char* name;
    std::uint16_t x;
    const char* text;
    std::uint16_t max_width;
    const char* expected_row;  // of a 6-cell buffer
    // The column after the last cell written, not a count of cells: "abcdef" at x 1 with a maximum
    // of 3 fills columns 1 to 3 and returns 4. When nothing is written it equals x, as for the
    // wide character at column 5.
    std::uint16_t expected_end;
  };
  const Case cases[] = {
      {"plain", 0, "abc", 10, "abc   ", 3},
      {"cut by max width", 1, "abcdef", 3, " abc  ", 4},
      {"cut by the right edge", 3, "abcdef", 10, "   abc", 6},
      {"wide characters", 0, "中文", 10, "中文  ", 4},
      {"wide character that does not fit whole", 0, "ab中", 3, "ab    ", 2},
      {"wide character at the right edge", 5, "中", 10, "      ", 5},
      {"combining mark joins its base", 0, "e\u0301x", 10, "e\u0301x    ", 2},
      {"controls never reach the screen", 0, "a\x1b[2Jb\r\n", 10, "a[2Jb ", 5},
      {"bidirectional controls dropped", 0, "\u202Eab\u2066c\u2069\u200F", 10, "abc   ", 3},
      {"zero-width spaces, joiners and soft hyphen dropped", 0, "a\u200Bb\u200Dc\u00AD", 10,
       "abc   ", 3},
      {"at most four marks on a cell", 0, "e\u0301\u0302\u0303\u0304\u0305\u0306x", 10,
       "e\u0301\u0302\u0303\u0304x    ", 2},
      // A 4-byte letter with four 4-byte marks: the fullest a cell's text gets.
      {"longest cell text kept whole", 0,
       "\U0001D400\U0001D167\U0001D168\U0001D169\U0001E000\U0001E001x", 10,
       "\U0001D400\U0001D167\U0001D168\U0001D169\U0001E000x    ", 2},
      {"a mark with no cell before it dropped", 0, "\u0301a", 10, "a     ", 1},
      {"malformed bytes become U+FFFD", 0, "a\xffz", 10, "a\uFFFDz   ", 3},
      {"left of the buffer", 0, "", 10, "      ", 0},
      // Printable ASCII takes a shorter way than other text: where the two meet.
      {"mark after the last cell that fits joins it", 0, "abcdef\u0301g", 10, "abcdef\u0301", 6},
      {"text after a wide character", 0, "中ab", 10, "中ab  ", 4},
      {"DEL among text dropped", 0,
       "a\x7f"
       "b",
       10, "ab    ", 2},
      {"text cut short inside a character", 0, "ab\xe4\xb8", 10, "ab\uFFFD   ", 3},
      {"continuation byte alone mid-text", 0, "a\x80z", 10, "a\uFFFDz   ", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer buffer({0, 0, 6, 1});
    EXPECT_EQ(buffer.set_string(c.x, 0, c.text, {}, c.max_width), c.expected_end);
    EXPECT_EQ(row_text(buffer, 0), c.expected_row);
  }
}

TEST(Cell, TextIsCutOnlyBetweenCharacters) {
  struct Case {
    const char* name;
    std::string_view first, then_appended;
    std::string_view expected;
  };
  const std::string_view euros = "€€€€€€€";  // 21 bytes, one more than a cell holds
  // Each euro sign takes 3 bytes, so seven make 21 and the cut falls back to six, 18 bytes, rather
  // than splitting the seventh. In the last case 18 bytes leave room for 2, and the 3-byte mark is
  // dropped whole.
  const Case cases[] = {
      {"fits", "a", "\u0301", "a\u0301"},
      {"empty", "", "", ""},
      {"too long: whole characters kept", euros, "", euros.substr(0, 18)},
      {"appended past the end: dropped whole", euros.substr(0, 18), "\u20D0", euros.substr(0, 18)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpilledSymbols store;
    Cell cell;
    cell.set_symbol(c.first, store);
    cell.append_symbol(c.then_appended, store);
    EXPECT_EQ(cell.symbol(), c.expected);
  }
}

TEST(Cell, EqualCellsAreEqualAsMemory) {
  // A cell that held a longer text must not keep its old bytes behind the new
  // one, or an unchanged row would be written again.
  SpilledSymbols store;
  // Eight bytes of text, two for the letter and two for each of three marks, are replaced by the
  // single byte of "x".
  Cell reused("\u00E9\u0301\u0302\u0303", 1, RED);
  reused.set_symbol("x", store);
  Cell painted("\u00E9", 1, RED);
  // The other way to shorten a text: set_char replaces a two-byte letter without going through
  // set_symbol.
  painted.set_char(U'x');
  const Cell fresh("x", 1, RED);
  EXPECT_EQ(reused, fresh);
  EXPECT_EQ(painted, fresh);
  const Cell row_a[] = {reused, painted};
  const Cell row_b[] = {fresh, fresh};
  EXPECT_TRUE(same_cells(row_a, row_b));
  // Differs from row_a in the style of the second cell alone, so a comparison of texts would not
  // be enough.
  const Cell row_c[] = {fresh, Cell("x", 1, BOLD)};
  EXPECT_FALSE(same_cells(row_a, row_c));
}

TEST(SetString, WideCharacterOccupiesTwoCells) {
  Buffer buffer({0, 0, 4, 1});
  buffer.set_string(1, 0, "中", RED);
  // The left cell holds the text and width 2. The right one holds empty text and width 0, in the
  // same style, and marks the column as taken.
  EXPECT_EQ(buffer.at(1, 0), (Cell{"中", 2, RED}));
  EXPECT_EQ(buffer.at(2, 0), (Cell{"", 0, RED}));
}

TEST(SetString, OverwritingHalfAWideCharacterBlanksTheOtherHalf) {
  Buffer buffer({0, 0, 4, 1});
  buffer.set_string(0, 0, "中", {});
  // Column 0 would be left with half a character, so it turns into a blank.
  buffer.set_string(1, 0, "x", {});  // over its right half
  EXPECT_EQ(row_text(buffer, 0), " x  ");

  buffer.set_string(2, 0, "文", {});
  buffer.set_string(2, 0, "y", {});  // over its left half
  EXPECT_EQ(row_text(buffer, 0), " xy ");
  // Blank text is not enough: the former right half must go back to width 1, or it would still
  // count as part of a wide character.
  EXPECT_EQ(buffer.at(3, 0).width, 1);
}

TEST(SetString, TextOverWideCharacters) {
  struct Case {
    const char* name;
    std::uint16_t x;
    const char* text;
    const char* expected_row;  // over "中文中" in a 6-cell buffer
  };
  // The three wide characters cover columns 0-1, 2-3 and 4-5. Writing "xy" at column 1 hits the
  // right half of the first and the left half of the second, so the orphaned columns 0 and 3
  // become blanks and the third character stays.
  const Case cases[] = {
      {"from a right half to a left half", 1, "xy", " xy 中"},
      {"ending on a left half", 0, "xyz", "xyz 中"},
      {"from a right half", 3, "x", "中 x中"},
      {"wide over wide, shifted", 1, "文", " 文 中"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer buffer({0, 0, 6, 1});
    buffer.set_string(0, 0, "中文中", {});
    buffer.set_string(c.x, 0, c.text, {});
    EXPECT_EQ(row_text(buffer, 0), c.expected_row);
    // Checks the pairing in both directions: a cell of width 2 is followed by one of width 0, and
    // a cell of width 0 follows one of width 2.
    for (std::uint16_t x = 0; x < 6; ++x) {
      const std::uint8_t width = buffer.at(x, 0).width;
      if (width == 2) {
        EXPECT_EQ(buffer.at(x + 1, 0).width, 0) << "at " << x;
      }
      if (width == 0) {
        EXPECT_EQ(buffer.at(x - 1, 0).width, 2) << "at " << x;
      }
    }
  }
}

// A run of one character is what set_string writes cell by cell, wherever
// it starts and ends.
TEST(Buffer, FillIsSetStringCellByCell) {
  struct Case {
    const char* name;
    std::uint16_t x, count;
    char32_t ch;
  };
  const Case cases[] = {
      {"line", 1, 4, U'─'},
      {"from the right half of a wide character", 1, 2, U'─'},
      {"to the left half of a wide character", 0, 3, U'│'},
      {"cut by the right edge", 4, 10, U'x'},
      {"nothing", 2, 0, U'─'},
      {"outside", 7, 2, U'─'},
      {"wide: never fits a cell", 0, 4, U'中'},
      {"control", 0, 2, U'\x1b'},
      {"combining mark", 0, 2, U'\u0301'},
      {"not a character", 0, 2, char32_t{0x110000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives both buffers the same start: wide characters in columns 0 to 5 and a shaded background
    // from column 4 on, so runs meet split characters as well as existing styles.
    const auto painted = [] {
      Buffer buffer({0, 0, 7, 1});
      buffer.set_string(0, 0, "中文中", RED);
      buffer.set_style({4, 0, 3, 1}, SHADED);
      return buffer;
    };
    Buffer filled = painted();
    filled.fill(c.x, 0, c.count, c.ch, BOLD);
    Buffer expected = painted();
    std::array<char, 4> utf8{};
    const std::string_view symbol(utf8.data(), scanner::encode_utf8(c.ch, utf8.data()));
    // The maximum width of 1 confines each call to its own column, which is why the two-column 中
    // is expected to write nothing.
    for (std::uint16_t i = 0; i < c.count; ++i)
      expected.set_string(static_cast<std::uint16_t>(c.x + i), 0, symbol, BOLD, 1);
    // Whole cells are compared, so a wrong style or width fails even where the text printed here
    // looks right.
    EXPECT_EQ(filled.cells(), expected.cells()) << row_text(filled, 0);
  }
}

TEST(SetString, StyleIsLaidOverTheCell) {
  Buffer buffer({0, 0, 3, 1});
  buffer.set_style({0, 0, 3, 1}, SHADED);
  // RED sets no background, so the shading below it must survive; column 2 lies past the text and
  // keeps its style untouched.
  buffer.set_string(0, 0, "ab", RED);
  EXPECT_EQ(buffer.at(0, 0).style(), (Style{.fg = colors::RED, .bg = SHADED.bg}));
  EXPECT_EQ(buffer.at(2, 0).style(), SHADED);
}

TEST(Buffer, OffsetAreaAndReset) {
  // Positions are those of the screen, not counted from the buffer's corner: this one covers
  // columns 2 to 5 and rows 3 to 4, so "wxyz!" written at column 2 loses its last character.
  Buffer buffer({2, 3, 4, 2});
  buffer.set_string(2, 4, "wxyz!", BOLD);
  EXPECT_EQ(row_text(buffer, 4), "wxyz");
  buffer.set_style({0, 0, 3, 4}, RED);  // clipped to (2..2, 3..3)
  EXPECT_EQ(buffer.at(2, 3).style(), RED);
  EXPECT_EQ(buffer.at(3, 3).style(), Style{});
  buffer.reset();
  EXPECT_EQ(buffer.at(2, 4), Cell{});
}

TEST(RenderLine, SpansLeftAlignedAndCut) {
  const Line line{{{"Hi ", BOLD}, {"there", RED}}};
  EXPECT_EQ(line.width(), 8u);

  Buffer buffer({0, 0, 8, 2});
  // Six columns are available from column 1: "Hi " takes three and leaves three for "the". Column
  // 7 is outside the area and must keep its default style.
  render_line(line, {1, 1, 6, 5}, buffer);  // only the first row of the area
  EXPECT_EQ(row_text(buffer, 0), "        ");
  EXPECT_EQ(row_text(buffer, 1), " Hi the ");
  EXPECT_EQ(buffer.at(1, 1).style(), BOLD);
  EXPECT_EQ(buffer.at(4, 1).style(), RED);
  EXPECT_EQ(buffer.at(7, 1).style(), Style{});
}

TEST(RenderLine, NothingFollowsAWideCharacterThatDidNotFit) {
  Buffer buffer({0, 0, 4, 1});
  // After "ab" one column is left, too narrow for 中 but wide enough for "c". Drawing "c" there
  // would show "abc" and hide that something between was left out.
  render_line(Line{{{"ab中", {}}, {"c", {}}}}, {0, 0, 3, 1}, buffer);
  EXPECT_EQ(row_text(buffer, 0), "ab  ");
}

TEST(RenderLines, OneLinePerRowAsManyAsFit) {
  const std::vector<Line> lines{Line{{{"one", {}}}}, Line{{{"two", {}}}}, Line{{{"six", {}}}}};
  Buffer buffer({0, 0, 3, 2});
  // Two rows for three lines: the last line is dropped without an error.
  render_lines(lines, {0, 0, 3, 2}, buffer);
  EXPECT_EQ(row_text(buffer, 0), "one");
  EXPECT_EQ(row_text(buffer, 1), "two");
}

TEST(RenderBlock, BorderAndTitles) {
  const Block block{.title_top_left = Line{{{" Top ", BOLD}}},
                    .title_bottom_right = Line{{{"v1", {}}}},
                    .border_style = RED};
  Buffer buffer({0, 0, 12, 4});
  buffer.set_string(1, 1, "inside", {});
  // The area spans columns 1 to 10. Its left border replaces the "i" of "inside", while the rest
  // of that text is kept. Titles sit next to the corners: the top one starts at column 2, and "v1"
  // ends at column 9.
  render_block(block, {1, 0, 10, 4}, buffer);
  EXPECT_EQ(row_text(buffer, 0), " ┌ Top ───┐ ");
  EXPECT_EQ(row_text(buffer, 1), " │nside   │ ");  // the inside is left alone
  EXPECT_EQ(row_text(buffer, 2), " │        │ ");
  EXPECT_EQ(row_text(buffer, 3), " └──────v1┘ ");
  EXPECT_EQ(buffer.at(1, 0).style(), RED);
  // The title's bold is laid over the border style, so the letters keep the border's red.
  EXPECT_EQ(buffer.at(3, 0).style(), (Style{.fg = colors::RED, .bold = true}));
  EXPECT_EQ(buffer.at(8, 3).style(), RED);
  // One cell goes to the border on each side: 10 by 4 becomes 8 by 2, starting one column and one
  // row further in.
  EXPECT_EQ(block_inner({1, 0, 10, 4}), (Rect{2, 1, 8, 2}));
}

TEST(RenderBlock, TitlesAreCutBetweenTheCorners) {
  const Block block{.title_top_left = Line{{{"abcdefgh", {}}}},
                    .title_bottom_right = Line{{{"12345678", {}}}}};
  Buffer buffer({0, 0, 6, 2});
  // Six columns less two corners leave four for a title. The right-aligned one also keeps its
  // beginning, "1234", not its end.
  render_block(block, buffer.area(), buffer);
  EXPECT_EQ(row_text(buffer, 0), "┌abcd┐");
  EXPECT_EQ(row_text(buffer, 1), "└1234┘");
}

TEST(RenderTable, RowsColumnsAndStyles) {
  constexpr Style HEADER{.fg = colors::BRIGHT_WHITE, .bold = true, .underline = true};
  const Table table{
      .widths = {3, 4},
      .column_spacing = 1,
      .header = {.cells = {{"Sym", {}}, {"Last", {}}}, .style = HEADER},
      .rows = {{.cells = {{"AAPL", BOLD}, {"1.5", {}}}},
               {.cells = {{"中中", {}}, {"22.25", RED}}, .style = SHADED},
               {.cells = {{"XYZ", {}}, {"3", {}}}}},
  };
  Buffer buffer({0, 0, 11, 4});
  // The first column takes buffer columns 1 to 3, the gap is column 4 and the second column takes
  // 5 to 8. With a height of 3 the "XYZ" row has no place and is not drawn.
  render_table(table, {1, 0, 10, 3}, buffer);  // room for the header and two rows
  EXPECT_EQ(row_text(buffer, 0), " Sym Last  ");
  EXPECT_EQ(row_text(buffer, 1), " AAP 1.5   ");  // cut at the column's width
  EXPECT_EQ(row_text(buffer, 2), " 中  22.2  ");  // a wide character that does not fit is left out
  EXPECT_EQ(row_text(buffer, 3), "           ");

  // Row styles cover the whole width of the area, gaps and the right included.
  for (std::uint16_t x = 1; x < 11; ++x) {
    EXPECT_EQ(buffer.at(x, 0).style(), HEADER) << x;
    EXPECT_EQ(buffer.at(x, 2).style().bg, SHADED.bg) << x;
  }
  // Column 0 is left of the area, so the row's shading must not reach it.
  EXPECT_EQ(buffer.at(0, 2).style(), Style{});
  EXPECT_EQ(buffer.at(1, 1).style(), BOLD);
  // The cell sets the foreground and the row supplies the background: a cell's style is laid over
  // that of its row.
  EXPECT_EQ(buffer.at(5, 2).style(), (Style{.fg = colors::RED, .bg = SHADED.bg}));
}

}  // namespace
}  // namespace tui
