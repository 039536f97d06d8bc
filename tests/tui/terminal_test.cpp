#include "tui/terminal.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "fd_pair.hpp"
#include "tui/ansi_backend.hpp"
#include "tui/test_backend.hpp"

namespace tui {
namespace {

// A frame with text in two places, so that a full and a partial redraw differ.
void paint_greeting(Buffer& buffer) {
  // On a 10x3 screen this fills ten cells, five bold on row 0 and five plain on row 2, which the
  // counts below build on. On a screen two rows high the second text falls outside.
  buffer.set_string(0, 0, "hello", {.bold = true});
  buffer.set_string(2, 2, "world", {});
}

TEST(Terminal, DrawsTheFrameAndHidesTheCursorOnce) {
  TestBackend backend({10, 3});
  auto terminal = Terminal::create(backend);
  ASSERT_TRUE(terminal);
  EXPECT_EQ(terminal->area(), (Rect{0, 0, 10, 3}));
  EXPECT_FALSE(backend.cursor_hidden());

  ASSERT_TRUE(terminal->draw(backend.size(), paint_greeting));
  EXPECT_EQ(backend.row_text(0), "hello     ");
  EXPECT_EQ(backend.row_text(2), "  world   ");
  EXPECT_EQ(backend.screen().at(0, 0).style(), Style{.bold = true});
  EXPECT_TRUE(backend.cursor_hidden());
  EXPECT_EQ(backend.flushes(), 1u);

  ASSERT_FALSE(terminal->show_cursor());
  EXPECT_FALSE(backend.cursor_hidden());
}

TEST(Terminal, WritesOnlyTheChangedCells) {
  TestBackend backend({10, 3});
  auto terminal = Terminal::create(backend);
  ASSERT_TRUE(terminal);
  ASSERT_TRUE(terminal->draw(backend.size(), paint_greeting));

  backend.reset_counters();
  ASSERT_TRUE(terminal->draw(backend.size(), paint_greeting));
  EXPECT_EQ(backend.cells_drawn(), 0u);

  ASSERT_TRUE(terminal->draw(backend.size(), [](Buffer& buffer) {
    paint_greeting(buffer);
    buffer.set_string(4, 0, "!", {.bold = true});
  }));
  EXPECT_EQ(backend.cells_drawn(), 1u);
  EXPECT_EQ(backend.row_text(0), "hell!     ");

  // Text that disappears is blanked on screen.
  backend.reset_counters();
  ASSERT_TRUE(terminal->draw(backend.size(), [](Buffer&) {}));
  EXPECT_EQ(backend.cells_drawn(), 10u);
  EXPECT_EQ(backend.row_text(0), "          ");
  EXPECT_EQ(backend.screen().at(0, 0), Cell{});
}

// Cells written for `frame` drawn after a greeting on a 10x3 screen.
std::size_t cells_written_after_greeting(const std::function<void(Buffer&)>& frame) {
  TestBackend backend({10, 3});
  auto terminal = Terminal::create(backend);
  if (!terminal || !terminal->draw(backend.size(), paint_greeting)) {
    ADD_FAILURE() << "terminal set-up failed";
    return 0;
  }
  backend.reset_counters();
  EXPECT_TRUE(terminal->draw(backend.size(), frame));
  return backend.cells_drawn();
}

TEST(Terminal, AChangeAnywhereInARowIsWritten) {
  struct Case {
    const char* name;
    std::function<void(Buffer&)> change;
  };
  // Row 1 is empty in the greeting, so the x and the bold style land on blank cells, and the style
  // case changes no text. The accent joins the w in its cell and takes none of its own. Each case
  // comes to one written cell.
  const Case cases[] = {
      {"first column", [](Buffer& b) { b.set_string(0, 1, "x", {}); }},
      {"last column, style only",
       [](Buffer& b) {
         b.set_style({9, 1, 1, 1}, {.bold = true});
       }},
      {"a mark added", [](Buffer& b) { b.set_string(2, 2, "w\u0301", {}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cells_written_after_greeting([&](Buffer& buffer) {
                paint_greeting(buffer);
                c.change(buffer);
              }),
              1u);
  }
}

TEST(Terminal, ATextPaintedOverAnotherIsNoChange) {
  EXPECT_EQ(cells_written_after_greeting([](Buffer& buffer) {
              // This puts four marks on column 0 and a wide character on columns 2 and 3. Writing
              // hello over it has to remove both the marks and the wide character's second half,
              // or the cells would differ from the plain greeting.
              buffer.set_string(0, 0, "o\u0301\u0302\u0303\u0304 \u4E2D", {.bold = true});
              paint_greeting(buffer);  // over the marks and the wide character
            }),
            0u);
}

TEST(Terminal, WideCharactersReplaceNarrowOnesAndBack) {
  TestBackend backend({4, 1});
  auto terminal = Terminal::create(backend);
  ASSERT_TRUE(terminal);
  ASSERT_TRUE(terminal->draw(backend.size(), [](Buffer& b) { b.set_string(0, 0, "abcd", {}); }));
  ASSERT_TRUE(terminal->draw(backend.size(), [](Buffer& b) { b.set_string(0, 0, "中cd", {}); }));
  EXPECT_EQ(backend.row_text(0), "中cd");
  ASSERT_TRUE(terminal->draw(backend.size(), [](Buffer& b) { b.set_string(0, 0, "xycd", {}); }));
  EXPECT_EQ(backend.row_text(0), "xycd");
}

// After a frame written in full, the same frame again clears nothing and
// writes no cell: only changes are written once more.
void expect_greeting_again_writes_nothing(Terminal& terminal, TestBackend& backend) {
  backend.reset_counters();
  ASSERT_TRUE(terminal.draw(backend.size(), paint_greeting));
  EXPECT_EQ(backend.clears(), 0u);
  EXPECT_EQ(backend.cells_drawn(), 0u);
}

TEST(Terminal, ResizeClearsAndRedrawsInFull) {
  TestBackend backend({10, 3});
  auto terminal = Terminal::create(backend);
  ASSERT_TRUE(terminal);
  ASSERT_TRUE(terminal->draw(backend.size(), paint_greeting));

  backend.resize({8, 4});
  backend.reset_counters();
  Rect painted_area;
  ASSERT_TRUE(terminal->draw(backend.size(), [&](Buffer& buffer) {
    painted_area = buffer.area();
    paint_greeting(buffer);
  }));
  EXPECT_EQ(painted_area, (Rect{0, 0, 8, 4}));
  EXPECT_EQ(terminal->area(), painted_area);
  EXPECT_EQ(backend.clears(), 1u);
  EXPECT_EQ(backend.cells_drawn(), 32u);
  EXPECT_EQ(backend.row_text(2), "  world ");
  EXPECT_TRUE(backend.cursor_hidden());

  expect_greeting_again_writes_nothing(*terminal, backend);
}

// Another program wrote over the screen and showed the cursor (a shell while
// the program was stopped): once told, the next frame leaves none of it.
TEST(Terminal, AForgottenScreenIsClearedAndWrittenInFull) {
  TestBackend backend({10, 3});
  auto terminal = Terminal::create(backend);
  ASSERT_TRUE(terminal);
  ASSERT_TRUE(terminal->draw(backend.size(), paint_greeting));

  Buffer shell_text({0, 0, 10, 3});
  shell_text.set_string(0, 1, "$ fg", {});
  std::vector<CellUpdate> shell_output;
  for (std::uint16_t x = 0; x < 4; ++x)
    shell_output.push_back({x, 1, &shell_text.at(x, 1)});
  ASSERT_FALSE(backend.draw(shell_output));
  ASSERT_FALSE(backend.show_cursor());

  terminal->forget_screen();
  backend.reset_counters();
  ASSERT_TRUE(terminal->draw(backend.size(), paint_greeting));
  EXPECT_EQ(backend.clears(), 1u);
  EXPECT_EQ(backend.cells_drawn(), 30u);
  EXPECT_EQ(backend.row_text(1), "          ");
  EXPECT_EQ(backend.row_text(2), "  world   ");
  EXPECT_TRUE(backend.cursor_hidden());

  expect_greeting_again_writes_nothing(*terminal, backend);
}

TEST(Terminal, UnreadableSizeKeepsTheLastOne) {
  TestBackend backend({6, 2});
  auto terminal = Terminal::create(backend);
  ASSERT_TRUE(terminal);
  backend.fail_next_size(std::make_error_code(std::errc::inappropriate_io_control_operation));
  ASSERT_TRUE(terminal->draw(backend.size(), paint_greeting));
  EXPECT_EQ(backend.row_text(0), "hello ");
}

TEST(Terminal, FailedFlushIsReturnedAndTheNextFrameStartsAfresh) {
  TestBackend backend({6, 2});
  auto terminal = Terminal::create(backend);
  ASSERT_TRUE(terminal);
  const auto broken_pipe = std::make_error_code(std::errc::broken_pipe);
  backend.fail_next_flush(broken_pipe);
  const auto failed = terminal->draw(backend.size(), paint_greeting);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), broken_pipe);

  backend.reset_counters();
  ASSERT_TRUE(terminal->draw(backend.size(), paint_greeting));
  EXPECT_EQ(backend.clears(), 1u);
  EXPECT_EQ(backend.cells_drawn(), 12u);
}

TEST(Terminal, CreationFailsWhenTheSizeCannotBeRead) {
  TestBackend backend({6, 2});
  backend.fail_next_size(std::make_error_code(std::errc::inappropriate_io_control_operation));
  EXPECT_FALSE(Terminal::create(backend));
}

TEST(Terminal, DestructionShowsAHiddenCursor) {
  TestBackend backend({6, 2});
  {
    auto terminal = Terminal::create(backend);
    ASSERT_TRUE(terminal);
    ASSERT_TRUE(terminal->draw(backend.size(), paint_greeting));
    Terminal moved = std::move(*terminal);  // the moved-from one must not show it
    EXPECT_TRUE(backend.cursor_hidden());
  }
  EXPECT_FALSE(backend.cursor_hidden());
}

// A pipe has no window size: a terminal is set up over a fixed size and then
// drives the ANSI backend through this forwarding shim.
struct FixedSize final : Backend {
  AnsiBackend& out;
  Size fixed;
  FixedSize(AnsiBackend& ansi, Size size) : out(ansi), fixed(size) {}
  std::error_code draw(std::span<const CellUpdate> u) override { return out.draw(u); }
  std::error_code hide_cursor() override { return out.hide_cursor(); }
  std::error_code show_cursor() override { return out.show_cursor(); }
  std::error_code clear() override { return out.clear(); }
  std::error_code flush() override { return out.flush(); }
  scanner::Expected<Size, std::error_code> size() override { return fixed; }
};

TEST(Terminal, UnchangedFrameWritesNoBytesAndOneCellFewBytes) {
  testing::FdPair pipe;
  AnsiBackend ansi(pipe.write_end());
  FixedSize backend(ansi, {20, 5});

  auto terminal = Terminal::create(backend);
  ASSERT_TRUE(terminal);
  ASSERT_TRUE(terminal->draw(backend.size(), paint_greeting));
  EXPECT_NE(pipe.drain(), "");

  const auto before = ansi.bytes_written();
  ASSERT_TRUE(terminal->draw(backend.size(), paint_greeting));
  EXPECT_EQ(ansi.bytes_written(), before);
  EXPECT_EQ(pipe.drain(), "");

  ASSERT_TRUE(terminal->draw(backend.size(), [](Buffer& buffer) {
    paint_greeting(buffer);
    buffer.set_string(4, 2, "W", {});
  }));
  EXPECT_EQ(pipe.drain(), "\x1b[5GW");  // same row as the last cell written
}

// Texts too long to keep inside a cell (a letter with four marks) live in the
// frame's buffer: frames that alternate buffers must still find them equal,
// write them whole, and tell them from shorter texts.
TEST(Terminal, LongClustersAreWrittenOnlyWhenChanged) {
  constexpr std::string_view LONG = "e\u0301\u0302\u0303\u0304";
  constexpr std::string_view SHORTER = "e\u0301\u0302\u0303";
  testing::FdPair pipe;
  AnsiBackend ansi(pipe.write_end());
  FixedSize backend(ansi, {6, 1});
  auto terminal = Terminal::create(backend);
  ASSERT_TRUE(terminal);
  const auto paint = [](std::string_view first, std::string_view second) {
    return [=](Buffer& buffer) {
      buffer.set_string(0, 0, first, {});
      buffer.set_string(1, 0, "中", {});
      buffer.set_string(3, 0, second, {.bold = true});
    };
  };
  ASSERT_TRUE(terminal->draw(backend.size(), paint(LONG, LONG)));
  EXPECT_EQ(pipe.drain(),
            "\x1b[1;1H\x1b[0m" + std::string(LONG) + "中\x1b[1m" + std::string(LONG) + "\x1b[?25l");

  // The same texts in the other buffer, stored in another order.
  ASSERT_TRUE(terminal->draw(backend.size(), [&](Buffer& buffer) {
    buffer.set_string(3, 0, LONG, {.bold = true});
    buffer.set_string(1, 0, "中", {});
    buffer.set_string(0, 0, LONG, {});
  }));
  EXPECT_EQ(pipe.drain(), "");

  ASSERT_TRUE(terminal->draw(backend.size(), paint(SHORTER, LONG)));
  EXPECT_EQ(pipe.drain(), "\r\x1b[0m" + std::string(SHORTER));
  ASSERT_TRUE(terminal->draw(backend.size(), paint(SHORTER, SHORTER)));
  EXPECT_EQ(pipe.drain(), "\x1b[4G\x1b[1m" + std::string(SHORTER));
  ASSERT_TRUE(terminal->draw(backend.size(), paint(LONG, SHORTER)));
  EXPECT_EQ(pipe.drain(), "\r\x1b[0m" + std::string(LONG));
}

// The test backend keeps what it was sent after the frame's buffer is
// repainted with other long texts in the same places.
TEST(Terminal, TheScreenKeepsLongClustersOfEarlierFrames) {
  constexpr std::string_view LONG = "e\u0301\u0302\u0303\u0304";
  constexpr std::string_view OTHER = "a\u0301\u0302\u0303\u0304";
  TestBackend backend({2, 2});
  auto terminal = Terminal::create(backend);
  ASSERT_TRUE(terminal);
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(terminal->draw(backend.size(), [&](Buffer& buffer) {
      if (frame == 2)  // takes the room the first frame's text had
        buffer.set_string(0, 1, OTHER, {});
      buffer.set_string(0, 0, LONG, {});
    }));
  }
  EXPECT_EQ(backend.row_text(0), std::string(LONG) + " ");
  EXPECT_EQ(backend.row_text(1), std::string(OTHER) + " ");
  backend.resize({3, 2});
  EXPECT_EQ(backend.row_text(0), std::string(LONG) + "  ");
}

}  // namespace
}  // namespace tui
