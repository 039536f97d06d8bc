// Bytes the terminal writes per frame through the ANSI backend: an unchanged
// 120x40 screen, and one in which a single table row of 85 cells changed its
// values. The contender writes every cell of every frame (no diffing).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "tui/ansi_backend.hpp"
#include "tui/block.hpp"
#include "tui/table.hpp"
#include "tui/terminal.hpp"

namespace {

constexpr tui::Size SCREEN{120, 40};
constexpr std::uint16_t CHANGING_ROW = 7;

// /dev/null, closed at the end.
class NullOutput {
 public:
  NullOutput() : fd_(::open("/dev/null", O_WRONLY | O_CLOEXEC)) {}
  NullOutput(const NullOutput&) = delete;
  NullOutput& operator=(const NullOutput&) = delete;
  ~NullOutput() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// /dev/null has no window size: this backend reports a fixed one and passes
// everything else to the ANSI backend.
class FixedSizeBackend final : public tui::Backend {
 public:
  explicit FixedSizeBackend(tui::AnsiBackend& ansi) : ansi_(ansi) {}
  std::error_code draw(std::span<const tui::CellUpdate> updates) override {
    return ansi_.draw(updates);
  }
  std::error_code hide_cursor() override { return ansi_.hide_cursor(); }
  std::error_code show_cursor() override { return ansi_.show_cursor(); }
  std::error_code clear() override { return ansi_.clear(); }
  std::error_code flush() override { return ansi_.flush(); }
  scanner::Expected<tui::Size, std::error_code> size() override { return SCREEN; }

 private:
  tui::AnsiBackend& ansi_;
};

std::string number(double value) {
  char text[16];
  std::snprintf(text, sizeof text, " %7.2f", value);
  return text;
}

// The table of a scanner-like screen: 38 rows of ten columns (85 cells),
// alternate rows shaded. `generation` changes the values of one row.
tui::Table scanner_table(std::uint16_t rows, int generation) {
  tui::Table table{
      .widths = {7, 8, 8, 8, 7, 8, 8, 7, 8, 7},
      .header = {.style = {.fg = tui::colors::BRIGHT_WHITE, .bold = true, .underline = true}}};
  for (const char* title :
       {" Sym", " Last", " Chg%", " Vol", " RVol", " Gap%", " HOD", " HOD#", " $Vol", " VPM"}) {
    table.header.cells.push_back({title, {}});
  }
  for (std::uint16_t row = 0; row < rows; ++row) {
    const double shift = row == CHANGING_ROW ? generation * 1.11 : 0.0;
    tui::TableRow line{.style = {.bg = row % 2 ? tui::Color::rgb(20, 20, 28) : tui::Color{}}};
    line.cells.push_back(
        {" SYM" + std::to_string(row), {.fg = tui::colors::BRIGHT_WHITE, .bold = true}});
    for (int column = 1; column < 10; ++column) {
      const auto fg = column == 2 ? tui::colors::GREEN : tui::Color{};
      line.cells.push_back({number(row * 10.0 + column + shift), {.fg = fg}});
    }
    table.rows.push_back(std::move(line));
  }
  return table;
}

// The two tables a run alternates between, their texts formatted once: the
// figure is the toolkit's, not that of formatting numbers.
const tui::Table& table_of(int generation) {
  static const std::array<tui::Table, 2> TABLES{scanner_table(SCREEN.rows - 3, 0),
                                                scanner_table(SCREEN.rows - 3, 1)};
  return TABLES[static_cast<std::size_t>(generation)];
}

// A scanner-like screen: a box around the table of `generation`.
void paint_screen(tui::Buffer& buffer, int generation) {
  const tui::Rect area = buffer.area();
  tui::render_block({.title_top_left = {{{" Scanner ", {.fg = tui::colors::CYAN, .bold = true}}}}},
                    area, buffer);
  tui::render_table(table_of(generation), tui::block_inner(area), buffer);
}

// Draws `frames` through the terminal and reports the bytes per frame.
void run_terminal(benchmark::State& state, bool change_a_row) {
  NullOutput null;
  tui::AnsiBackend ansi(null.fd());
  FixedSizeBackend backend(ansi);
  auto terminal = tui::Terminal::create(backend);
  if (!terminal || !terminal->draw(backend.size(), [](tui::Buffer& b) { paint_screen(b, 0); })) {
    state.SkipWithError("terminal set-up failed");
    return;
  }
  const auto before = ansi.bytes_written();
  int generation = 0;
  for (auto _ : state) {
    if (change_a_row)
      ++generation;
    auto drawn =
        terminal->draw(backend.size(), [&](tui::Buffer& b) { paint_screen(b, generation % 2); });
    benchmark::DoNotOptimize(drawn);
  }
  state.counters["bytes_per_frame"] = benchmark::Counter(
      static_cast<double>(ansi.bytes_written() - before), benchmark::Counter::kAvgIterations);
}

// The contender: every cell of every frame written.
void run_full_redraw(benchmark::State& state, bool change_a_row) {
  NullOutput null;
  tui::AnsiBackend ansi(null.fd());
  tui::Buffer buffer({0, 0, SCREEN.columns, SCREEN.rows});
  std::vector<tui::CellUpdate> updates;
  int generation = 0;
  for (auto _ : state) {
    if (change_a_row)
      ++generation;
    buffer.reset();
    paint_screen(buffer, generation % 2);
    updates.clear();
    for (std::uint16_t y = 0; y < SCREEN.rows; ++y) {
      for (std::uint16_t x = 0; x < SCREEN.columns; ++x)
        updates.push_back({x, y, &buffer.at(x, y)});
    }
    benchmark::DoNotOptimize(ansi.draw(updates));
    benchmark::DoNotOptimize(ansi.flush());
  }
  state.counters["bytes_per_frame"] = benchmark::Counter(static_cast<double>(ansi.bytes_written()),
                                                         benchmark::Counter::kAvgIterations);
}

void BM_unchanged_ours(benchmark::State& state) {
  run_terminal(state, false);
}
void BM_unchanged_full(benchmark::State& state) {
  run_full_redraw(state, false);
}
void BM_one_row_ours(benchmark::State& state) {
  run_terminal(state, true);
}
void BM_one_row_full(benchmark::State& state) {
  run_full_redraw(state, true);
}

}  // namespace

BENCHMARK(BM_unchanged_ours)->Name("tui_frame_unchanged/ours");
BENCHMARK(BM_unchanged_full)->Name("tui_frame_unchanged/full_redraw");
BENCHMARK(BM_one_row_ours)->Name("tui_frame_one_row_changed/ours");
BENCHMARK(BM_one_row_full)->Name("tui_frame_one_row_changed/full_redraw");
