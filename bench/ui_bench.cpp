// The screen's share of the lock: composing one 120x40 frame from markets of
// 10,000 and 100,000 symbols, on the Volume tab, the All tab and with a
// search text, against the same frame with each painter walking the rows for
// itself. Beside it, the live view alone against the straightforward way of
// building it (copy every passing row, upper-case every name, stable sort all
// copies, then cut). Each pair is measured in the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "feed/market_state.hpp"
#include "screen_market.hpp"
#include "shortcuts/screen_parts.hpp"
#include "tui/block.hpp"
#include "tui/buffer.hpp"
#include "tui/width.hpp"
#include "ui/frame.hpp"
#include "ui/header.hpp"
#include "ui/key_hints.hpp"
#include "ui/scanner_table.hpp"
#include "ui/tab_bar.hpp"
#include "ui/tabs.hpp"
#include "ui/view.hpp"

namespace {

using scanner::MarketState;
using scanner::SymbolRow;
using scanner::Tab;

constexpr tui::Rect SCREEN{0, 0, 120, 40};

struct Scenario {
  Tab tab;
  const char* search;
};

MarketState market(std::size_t symbols, Scenario scenario) {
  return scanner::bench::screen_market(symbols, scenario.tab, scenario.search);
}

void compose(benchmark::State& bench, std::size_t symbols, Scenario scenario) {
  const MarketState state = market(symbols, scenario);
  const scanner::FrameLayout layout = scanner::frame_layout(SCREEN);
  tui::Buffer buffer(SCREEN);
  for (auto _ : bench) {
    buffer.reset();
    scanner::compose_frame(state, layout, buffer);
    benchmark::DoNotOptimize(buffer.cells().data());
  }
}

// How the frame finds the caches before it starts.
enum class Before {
  Nothing,   // warm: the frame before ran just now; the floor of the program's frame
  Eviction,  // 32 MiB written meanwhile, as the rest of the program and the machine do
  Sleep,     // 100 ms asleep, as the idle client's event wait
};

// The frame as the client draws it, ten times a second: the terminal's 160x50
// screen, compared with the previous frame, as `Terminal::draw` does. Whatever
// comes before it stays outside the clock.
void compose_160x50(benchmark::State& bench, std::size_t symbols, Scenario scenario,
                    Before before) {
  constexpr tui::Rect IDLE_SCREEN{0, 0, 160, 50};
  constexpr std::size_t EVICTION_BYTES = std::size_t{32} << 20;
  const MarketState state = market(symbols, scenario);
  const scanner::FrameLayout layout = scanner::frame_layout(IDLE_SCREEN);
  tui::Buffer buffer(IDLE_SCREEN);
  tui::Buffer previous(IDLE_SCREEN);
  std::vector<char> eviction(before == Before::Eviction ? EVICTION_BYTES : 0);
  char stamp = 0;
  for (auto _ : bench) {
    if (before != Before::Nothing) {
      bench.PauseTiming();
      if (before == Before::Sleep) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      } else {
        std::fill(eviction.begin(), eviction.end(), ++stamp);
        benchmark::DoNotOptimize(eviction.data());
      }
      bench.ResumeTiming();
    }
    buffer.reset();
    scanner::compose_frame(state, layout, buffer);
    for (std::uint16_t y = 0; y < IDLE_SCREEN.height; ++y)
      benchmark::DoNotOptimize(tui::same_cells(buffer.row(y), previous.row(y)));
    std::swap(buffer, previous);
  }
}

// The same frame with each painter walking the rows for itself: the header
// for its summary, the table for its view.
void compose_walk_per_painter(benchmark::State& bench, std::size_t symbols, Scenario scenario) {
  const MarketState state = market(symbols, scenario);
  const scanner::FrameLayout layout = scanner::frame_layout(SCREEN);
  const tui::Rect inside = tui::block_inner(layout.scanner);
  const auto rows =
      tui::split_vertical(inside, {tui::Constraint::length(1), tui::Constraint::length(1),
                                   tui::Constraint::fill(), tui::Constraint::length(1)});
  tui::Buffer buffer(SCREEN);
  for (auto _ : bench) {
    buffer.reset();
    scanner::draw_header(state, layout.header, buffer);
    scanner::draw_tab_bar(state, rows[0], buffer);
    const auto figures = scanner::draw_scanner_table(state, rows[2], buffer);
    scanner::draw_key_hints(figures.scroll_offset, figures.row_count, rows[3], buffer);
    benchmark::DoNotOptimize(buffer.cells().data());
  }
}

// The view as the algorithm reads, step by step, with nothing skipped.
std::vector<SymbolRow> straightforward_view(const MarketState& state) {
  const scanner::TabSpec& rules = scanner::tab_spec(scanner::tab_at(state.view.active_tab));
  const std::string upper_search = tui::to_upper(state.view.search_text);
  std::vector<SymbolRow> kept;
  for (const SymbolRow& row : state.rows) {
    const bool matches =
        upper_search.empty() || row.sym.find(upper_search) != std::string::npos ||
        (row.name && tui::to_upper(*row.name).find(upper_search) != std::string::npos);
    if (rules.filter(row) && row.last > 0 && matches)
      kept.push_back(row);
  }
  std::stable_sort(kept.begin(), kept.end(), [&rules](const SymbolRow& a, const SymbolRow& b) {
    switch (rules.sort_key) {
      case scanner::SortKey::Volume:
        return a.vol > b.vol;
      case scanner::SortKey::Symbol:
        return a.sym < b.sym;
      default:
        return false;  // the scenarios use only the two keys above
    }
  });
  kept.resize(std::min<std::size_t>(kept.size(), state.max_rows));
  return kept;
}

void view_ours(benchmark::State& bench, std::size_t symbols, Scenario scenario) {
  const MarketState state = market(symbols, scenario);
  for (auto _ : bench)
    benchmark::DoNotOptimize(scanner::build_view(state));
}

void view_straightforward(benchmark::State& bench, std::size_t symbols, Scenario scenario) {
  const MarketState state = market(symbols, scenario);
  for (auto _ : bench)
    benchmark::DoNotOptimize(straightforward_view(state));
}

struct NamedScenario {
  const char* name;
  Scenario scenario;
};

constexpr NamedScenario SCENARIOS[] = {
    {"volume", {Tab::Volume, ""}},
    {"all", {Tab::All, ""}},
    {"search", {Tab::Volume, "min"}},
};

// Named "<group>/<contender>" so that the run prints ours against the other.
[[maybe_unused]] const bool registered = [] {
  for (const std::size_t symbols : {10'000, 100'000}) {
    for (const auto& [name, scenario] : SCENARIOS) {
      const std::string suffix = std::string(name) + "_" + std::to_string(symbols);
      benchmark::RegisterBenchmark(("ui_frame_120x40_" + suffix + "/ours").c_str(), compose,
                                   symbols, scenario)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("ui_frame_120x40_" + suffix + "/walk_per_painter").c_str(),
                                   compose_walk_per_painter, symbols, scenario)
          ->Unit(benchmark::kMicrosecond);
      if (symbols == 10'000) {
        const std::pair<const char*, Before> befores[] = {{"warm_", Before::Nothing},
                                                          {"cold_", Before::Eviction},
                                                          {"after_sleep_", Before::Sleep}};
        for (const auto& [prefix, before] : befores) {
          auto* registered = benchmark::RegisterBenchmark(
              ("ui_frame_160x50_" + std::string(prefix) + suffix + "/ours").c_str(), compose_160x50,
              symbols, scenario, before);
          registered->Unit(benchmark::kMicrosecond);
          if (before == Before::Sleep)
            registered->Iterations(40);  // four seconds asleep
        }
      }
      benchmark::RegisterBenchmark(("ui_view_" + suffix + "/ours").c_str(), view_ours, symbols,
                                   scenario)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("ui_view_" + suffix + "/straightforward").c_str(),
                                   view_straightforward, symbols, scenario)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  return true;
}();

}  // namespace
