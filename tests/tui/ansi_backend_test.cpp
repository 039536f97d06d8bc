/*
 * Compares the exact bytes the backend sends through a pipe with the shortest output expected for
 * each change. The backend remembers the cursor position and the current style from one draw to
 * the next, so each expected string depends on what was drawn before it. Bytes are read back only
 * after a flush, and every call is checked through an error value that is false on success.
 */
#include "tui/ansi_backend.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "fd_pair.hpp"

namespace tui {
namespace {

using testing::FdPair;

TEST(AnsiBackend, ExactBytesForASmallUpdate) {
  FdPair pipe;
  AnsiBackend backend(pipe.write_end());
  const Cell plain{"a", 1, {}};
  const Cell red_bold{"b", 1, {.fg = colors::RED, .bold = true}};
  const Cell shaded{"c", 1, {.bg = Color::rgb(20, 20, 28)}};
  const Cell underlined{"d", 1, {.underline = true}};
  const Cell wide{"中", 2, {.fg = colors::BRIGHT_WHITE, .bg = colors::CYAN}};
  const Cell after_wide{"e", 1, {.fg = colors::BRIGHT_WHITE, .bg = colors::CYAN}};
  // Each update points at its cell, so the cells above must stay alive until draw has used them.
  const std::vector<CellUpdate> updates{{0, 0, &plain},  {1, 0, &red_bold},
                                        {5, 0, &shaded}, {0, 1, &underlined},
                                        {1, 1, &wide},   {3, 1, &after_wide}};
  ASSERT_FALSE(backend.draw(updates));
  ASSERT_FALSE(backend.flush());

  // Coordinates count from 0 but escape sequences count from 1, so x = 5 becomes column 6. The
  // wide cell at x = 1 leaves the cursor at x = 3, where "e" follows with the same style and needs
  // neither a move nor a style change.
  const std::string expected =
      "\x1b[1;1H\x1b[0m"
      "a"  // nothing known yet: full move, full style
      "\x1b[1;38;5;1m"
      "b"  // right after: no move; only what changed
      "\x1b[6G\x1b[0;48;2;20;20;28m"
      "c"  // same row; a reset is shorter than undoing
      "\r\n\x1b[0;4m"
      "d"  // start of the next row
      "\x1b[0;38;5;15;48;5;6m"
      "中"  // palette colours by index
      "e";  // a wide character moves the cursor by two
  EXPECT_EQ(pipe.drain(), expected);
  EXPECT_EQ(backend.bytes_written(), expected.size());
}

TEST(AnsiBackend, ShortestCursorMove) {
  struct Case {
    const char* name;
    std::uint16_t x, y;
    const char* move;
  };
  // The cursor starts right after a cell written at (4, 5), that is at (5, 5).
  const Case cases[] = {
      {"next cell", 5, 5, ""},
      {"further along the row", 9, 5, "\x1b[10G"},
      {"back along the row", 1, 5, "\x1b[2G"},
      {"start of the row", 0, 5, "\r"},
      {"start of the next row", 0, 6, "\r\n"},
      {"same column, below", 5, 8, "\x1b[3B"},
      {"same column, one up", 5, 4, "\x1b[A"},
      {"elsewhere", 2, 20, "\x1b[21;3H"},
  };
  // A fresh backend for each row keeps the remembered cursor position of one case out of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FdPair pipe;
    AnsiBackend backend(pipe.write_end());
    const Cell cell{"x", 1, {}};
    const CellUpdate first{4, 5, &cell};
    ASSERT_FALSE(backend.draw({&first, 1}));
    ASSERT_FALSE(backend.flush());
    // Discards the first cell's output, leaving only the move under test and its character. Both
    // cells share one style, so no style bytes appear.
    pipe.drain();
    const CellUpdate second{c.x, c.y, &cell};
    ASSERT_FALSE(backend.draw({&second, 1}));
    ASSERT_FALSE(backend.flush());
    EXPECT_EQ(pipe.drain(), std::string(c.move) + "x");
  }
}

TEST(AnsiBackend, CursorClearAndEmptyFlush) {
  FdPair pipe;
  AnsiBackend backend(pipe.write_end());
  ASSERT_FALSE(backend.flush());
  EXPECT_EQ(backend.bytes_written(), 0u);

  const Cell shaded{"c", 1, {.bg = colors::GREEN}};
  const CellUpdate update{0, 0, &shaded};
  ASSERT_FALSE(backend.draw({&update, 1}));
  ASSERT_FALSE(backend.hide_cursor());
  ASSERT_FALSE(backend.clear());  // erases in the default colours, not the pen's
  ASSERT_FALSE(backend.show_cursor());
  ASSERT_FALSE(backend.flush());
  EXPECT_EQ(pipe.drain(), "\x1b[1;1H\x1b[0;48;5;2mc\x1b[?25l\x1b[0m\x1b[2J\x1b[?25h");
}

TEST(AnsiBackend, FailuresAreReported) {
  AnsiBackend broken(-1);
  const Cell cell{"x", 1, {}};
  const CellUpdate update{0, 0, &cell};
  // Drawing succeeds even on a bad descriptor because nothing is written yet; the error shows up
  // at the flush, and the failed bytes are not counted.
  ASSERT_FALSE(broken.draw({&update, 1}));
  EXPECT_EQ(broken.flush(), std::error_code(EBADF, std::system_category()));
  EXPECT_EQ(broken.bytes_written(), 0u);
  EXPECT_FALSE(broken.size());
}

}  // namespace
}  // namespace tui
