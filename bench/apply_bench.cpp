// The time a feed message holds the market lock: only the moving of decoded
// records into the state, timed alone (decoding and freeing happen outside
// the lock and outside the clock). "reuse_entries" is the alternative of
// recycling the old map entries instead of freeing and allocating them.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "feed/market_state.hpp"
#include "feed/ws_message.hpp"
#include "sim/market_generator.hpp"

namespace {

struct Messages {
  scanner::WsMessage snapshot;
  scanner::WsMessage update;
};

const Messages& messages() {
  static const Messages generated = [] {
    scanner::sim::MarketGenerator market(2024, 10'000);
    Messages messages{market.snapshot(), {}};
    messages.update = market.step(500);
    return messages;
  }();
  return generated;
}

// Takes every entry out of the map (which keeps its buckets) and refills the
// entries in place; the old strings leave with the message.
void reuse_entries(scanner::MarketState& state, scanner::WsMessage& message,
                   std::vector<scanner::SymbolRows::node_type>& spare) {
  auto* snapshot = std::get_if<scanner::Snapshot>(&message);
  auto* update = std::get_if<scanner::Update>(&message);
  if (snapshot != nullptr) {
    while (!state.rows.empty())
      spare.push_back(state.rows.extract(state.rows.begin()));
  }
  for (auto& row : snapshot != nullptr ? snapshot->symbols : update->symbols) {
    if (auto stored = state.rows.find(row.sym); stored != state.rows.end()) {
      stored->second = std::move(row);
    } else if (spare.empty()) {
      state.rows.insert_or_assign(row.sym, std::move(row));
    } else {
      auto entry = std::move(spare.back());
      spare.pop_back();
      entry.key() = row.sym;
      entry.mapped() = std::move(row);
      state.rows.insert(std::move(entry));
    }
  }
}

template <class Apply>
void locked_part(benchmark::State& bench, const scanner::WsMessage& message, Apply apply) {
  // A market that has already seen this universe, as in a steady feed.
  scanner::MarketState state = scanner::new_market_state(100);
  scanner::WsMessage first = messages().snapshot;
  scanner::apply_decoded(state, first);
  for (auto _ : bench) {
    scanner::WsMessage copy = message;
    std::vector<scanner::SymbolRows::node_type> spare;
    spare.reserve(state.rows.size());
    const auto start = std::chrono::steady_clock::now();
    apply(state, copy, spare);
    const auto stop = std::chrono::steady_clock::now();
    bench.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
}

void register_all() {
  const std::pair<const char*, const scanner::WsMessage*> inputs[] = {
      {"apply_locked/snapshot_10000_rows/", &messages().snapshot},
      {"apply_locked/update_500_rows/", &messages().update}};
  for (const auto& [group, message] : inputs) {
    benchmark::RegisterBenchmark((std::string(group) + "ours").c_str(),
                                 [message = message](benchmark::State& bench) {
                                   locked_part(bench, *message, [](auto& state, auto& copy, auto&) {
                                     scanner::apply_decoded(state, copy);
                                   });
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string(group) + "reuse_entries").c_str(),
                                 [message = message](benchmark::State& bench) {
                                   locked_part(bench, *message, reuse_entries);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
}

const int registered = (register_all(), 0);

}  // namespace
