// The time a feed message holds the market lock: only the moving of decoded
// records into the state, timed alone (decoding and freeing happen outside
// the lock and outside the clock; so are the rows a snapshot replaces).
// "unordered_map" is the same work on the standard node-based hash map, with
// clear() keeping its buckets and freeing the old rows inside the clock.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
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

using NodeRows = std::unordered_map<std::string, scanner::SymbolRow>;

void apply_to_node_map(NodeRows& rows, scanner::WsMessage& message, scanner::SymbolRows::Entries&) {
  auto* snapshot = std::get_if<scanner::Snapshot>(&message);
  if (snapshot != nullptr)
    rows.clear();
  for (auto& row :
       snapshot != nullptr ? snapshot->symbols : std::get<scanner::Update>(message).symbols)
    rows.insert_or_assign(row.sym, std::move(row));
}

// Writes over more memory than the caches hold, as the rest of the program
// does between two messages (decoding, frames, the kernel): the rows an update
// replaces are then no longer in the caches.
void evict_caches() {
  constexpr std::size_t BYTES = 32 << 20;
  static std::vector<char> scratch(BYTES);
  for (std::size_t at = 0; at < BYTES; at += 64)
    scratch[at] = static_cast<char>(scratch[at] + 1);
  benchmark::DoNotOptimize(scratch.data());
}

// `Rows` starts holding the whole universe, as in a steady feed; each
// iteration applies a fresh copy of `message` and clocks only the apply.
template <class Rows, class Apply>
void locked_part(benchmark::State& bench, const scanner::WsMessage& message, Rows rows, Apply apply,
                 bool cold = false) {
  scanner::WsMessage first = messages().snapshot;
  scanner::SymbolRows::Entries retired;
  apply(rows, first, retired);
  for (auto _ : bench) {
    scanner::WsMessage copy = message;
    retired = {};
    if (const auto* snapshot = std::get_if<scanner::Snapshot>(&copy))
      retired.reserve(snapshot->symbols.size());
    if (cold)
      evict_caches();
    const auto start = std::chrono::steady_clock::now();
    apply(rows, copy, retired);
    const auto stop = std::chrono::steady_clock::now();
    bench.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
}

void register_all() {
  struct Input {
    const char* group;
    const scanner::WsMessage* message;
    bool cold;
  };
  const Input inputs[] = {
      {"apply_locked/snapshot_10000_rows/", &messages().snapshot, false},
      {"apply_locked/update_500_rows/", &messages().update, false},
      {"apply_locked/update_500_rows_cold/", &messages().update, true},
  };
  for (const auto& [group, message, cold] : inputs) {
    benchmark::RegisterBenchmark((std::string(group) + "ours").c_str(),
                                 [message = message, cold = cold](benchmark::State& bench) {
                                   locked_part(
                                       bench, *message, scanner::new_market_state(100),
                                       [](scanner::MarketState& state, scanner::WsMessage& copy,
                                          scanner::SymbolRows::Entries& retired) {
                                         scanner::apply_decoded(state, copy, retired);
                                       },
                                       cold);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string(group) + "unordered_map").c_str(),
                                 [message = message, cold = cold](benchmark::State& bench) {
                                   locked_part(bench, *message, NodeRows{}, apply_to_node_map,
                                               cold);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
}

const int registered = (register_all(), 0);

}  // namespace
