#include "app/main_loop.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "tui/test_backend.hpp"

namespace scanner {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(PageSize, IsTheTableHeight) {
  struct Case {
    const char* name;
    Expected<tui::Size, std::error_code> size;
    std::uint64_t page_size;
  };
  const Case cases[] = {
      {"10 rows", tui::Size{80, 10}, 0},
      {"11 rows", tui::Size{80, 11}, 0},
      {"12 rows", tui::Size{80, 12}, 1},
      {"35 rows", tui::Size{80, 35}, 24},
      {"size unknown",
       Unexpected{std::make_error_code(std::errc::inappropriate_io_control_operation)}, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(page_size_for(c.size), c.page_size);
  }
}

// Terminal input from a pipe: what the test writes is what the loop reads.
class ScriptedInput {
 public:
  ScriptedInput() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    read_fd_ = fds[0];
    write_fd_ = fds[1];
  }
  ~ScriptedInput() {
    close_writer();
    ::close(read_fd_);
  }
  void type(std::string_view bytes) {
    ASSERT_EQ(::write(write_fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void close_writer() {
    if (write_fd_ >= 0) {
      ::close(write_fd_);
      write_fd_ = -1;
    }
  }
  int read_fd() const { return read_fd_; }

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
};

struct LoopFixture {
  explicit LoopFixture(tui::Size size, std::size_t rows = 0)
      : backend(size), state(make_shared_market_state(1000)), reader(input.read_fd()) {
    auto locked = state->lock();
    for (std::size_t i = 0; i < rows; ++i) {
      SymbolRow row;
      row.sym = "S" + std::to_string(i);
      row.last = 1.0;
      locked->rows.emplace(row);
    }
  }
  Expected<Ok, AppError> run() {
    auto terminal = tui::Terminal::create(backend);
    EXPECT_TRUE(terminal);
    return run_main_loop(*terminal, backend, reader, state);
  }
  ViewState view() { return state->lock()->view; }

  tui::TestBackend backend;
  SharedMarketState state;
  ScriptedInput input;
  tui::InputReader reader;
};

TEST(MainLoop, AppliesKeysDropsOtherEventsAndQuits) {
  LoopFixture loop({120, 30});
  loop.input.type("3/ab");
  loop.input.type("\x1b[<0;5;5M\x1b[<64;5;5M");   // a click and a wheel turn
  loop.input.type("\x1b[I\x1b[200~zz\x1b[201~");  // focus, a paste
  loop.input.type("\rq");
  ASSERT_TRUE(loop.run());
  const ViewState view = loop.view();
  EXPECT_EQ(view.active_tab, 2);
  EXPECT_EQ(view.search_text, "ab");
  EXPECT_FALSE(view.search_mode);
  // The frame drawn before the last key shows the confirmed search.
  EXPECT_THAT(loop.backend.row_text(7), HasSubstr("Filter: ab"));
}

TEST(MainLoop, PasteChangesNothing) {
  LoopFixture loop({120, 30});
  loop.input.type("\x1b[200~q2/x\x1b[201~");  // would quit, or switch tab, as keys
  loop.input.type("\x1b[200~q2");             // one whose end mark never comes
  // The quit key, again and again until the loop ends: one that comes while
  // the open paste still waits for more is part of it.
  std::atomic<bool> ended = false;
  std::thread quitter([&] {
    for (int tries = 0; tries < 30 && !ended; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      loop.input.type("q");
    }
    if (!ended)
      loop.input.close_writer();  // the paste never ended: stop the loop
  });
  const auto result = loop.run();
  ended = true;
  quitter.join();
  ASSERT_TRUE(result);
  const ViewState view = loop.view();
  EXPECT_EQ(view.active_tab, 0);
  EXPECT_EQ(view.search_text, "");
  EXPECT_FALSE(view.search_mode);
}

TEST(MainLoop, LoneEscClearsTheSearchWithoutAnotherKey) {
  LoopFixture loop({120, 30});
  loop.input.type("/ab\r\x1b");
  // Nothing more is typed until the Esc has taken effect (or a generous
  // deadline has passed): the loop's own wait must resolve it.
  std::thread quitter([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const auto wait_for_search = [&](std::string_view text) {
      while (std::chrono::steady_clock::now() < deadline && loop.view().search_text != text)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    wait_for_search("ab");
    wait_for_search("");
    loop.input.type("q");
  });
  const auto result = loop.run();
  quitter.join();
  ASSERT_TRUE(result);
  EXPECT_EQ(loop.view().search_text, "");
}

TEST(MainLoop, PagesByTheTerminalHeight) {
  LoopFixture loop({80, 35}, 100);
  loop.input.type("\x1b[6~q");
  ASSERT_TRUE(loop.run());
  EXPECT_EQ(loop.view().scroll_offset, 24u);
}

// The size is read once a turn, for the page and the frame alike; a read
// that fails pages by the fallback and keeps the frame at the last size.
TEST(MainLoop, UnreadableSizePagesByTheFallbackAndKeepsTheScreen) {
  LoopFixture loop({80, 35}, 100);
  auto terminal = tui::Terminal::create(loop.backend);
  ASSERT_TRUE(terminal);
  loop.backend.reset_counters();
  loop.backend.fail_next_size(std::make_error_code(std::errc::inappropriate_io_control_operation));
  loop.input.type("\x1b[6~");
  loop.input.type("q");
  ASSERT_TRUE(run_main_loop(*terminal, loop.backend, loop.reader, loop.state));
  EXPECT_EQ(loop.view().scroll_offset, FALLBACK_PAGE_SIZE);
  EXPECT_EQ(loop.backend.clears(), 0u);  // no new size adopted
  EXPECT_THAT(loop.backend.row_text(34), StartsWith("└"));
  EXPECT_EQ(loop.backend.size_reads(), loop.backend.flushes());
}

TEST(MainLoop, EndsWithTheErrorThatStopsIt) {
  {
    SCOPED_TRACE("input ends");
    LoopFixture loop({80, 30});
    loop.input.type("j");
    loop.input.close_writer();
    const auto result = loop.run();
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error().description(), StartsWith("waiting for terminal input: "));
  }
  {
    SCOPED_TRACE("output fails");
    LoopFixture loop({80, 30});
    loop.backend.fail_next_flush(std::make_error_code(std::errc::io_error));
    const auto result = loop.run();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().description(),
              "drawing the screen: " + std::make_error_code(std::errc::io_error).message());
  }
}

}  // namespace
}  // namespace scanner
