// The screen's share of the lock: composing one 120x40 frame from markets of
// 10,000 and 100,000 symbols, on the Volume tab, the All tab and with a
// search text. Beside it, the live view alone against the straightforward
// way of building it (copy every passing row, upper-case every name, stable
// sort all copies, then cut), measured in the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "feed/market_state.hpp"
#include "sim/market_generator.hpp"
#include "tui/buffer.hpp"
#include "tui/width.hpp"
#include "ui/frame.hpp"
#include "ui/tabs.hpp"
#include "ui/view.hpp"

namespace {

using scanner::MarketState;
using scanner::SymbolRow;
using scanner::Tab;

constexpr tui::Rect SCREEN{0, 0, 120, 40};
constexpr std::uint64_t DEFAULT_MAX_ROWS = 50;
constexpr std::uint64_t SEED = 7;

struct Scenario {
  Tab tab;
  const char* search;
};

MarketState market(std::size_t symbols, Scenario scenario) {
  const scanner::sim::MarketGenerator generator(SEED, symbols);
  MarketState state = scanner::new_market_state(DEFAULT_MAX_ROWS);
  for (const SymbolRow& row : generator.rows())
    state.rows.insert_or_assign(row.sym, row);
  state.view.active_tab = static_cast<std::uint8_t>(scenario.tab);
  state.view.search_text = scenario.search;
  return state;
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

// The view as the algorithm reads, step by step, with nothing skipped.
std::vector<SymbolRow> straightforward_view(const MarketState& state) {
  const scanner::TabSpec& spec = scanner::tab_spec(scanner::tab_at(state.view.active_tab));
  const std::string upper_search = tui::to_upper(state.view.search_text);
  std::vector<SymbolRow> kept;
  for (const auto& [sym, row] : state.rows) {
    const bool matches =
        upper_search.empty() || row.sym.find(upper_search) != std::string::npos ||
        (row.name && tui::to_upper(*row.name).find(upper_search) != std::string::npos);
    if (spec.filter(row) && row.last > 0 && matches)
      kept.push_back(row);
  }
  std::stable_sort(kept.begin(), kept.end(), [&spec](const SymbolRow& a, const SymbolRow& b) {
    switch (spec.sort_key) {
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
      benchmark::RegisterBenchmark(("ui_compose_frame_120x40/" + suffix).c_str(), compose, symbols,
                                   scenario)
          ->Unit(benchmark::kMicrosecond);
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
