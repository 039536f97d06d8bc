// The time a feed message holds the market lock: only the moving of decoded
// records into the state, timed alone (decoding and freeing happen outside
// the lock and outside the clock). "clear_and_insert" is the plain way, for
// comparison: it frees and allocates every entry under the lock.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <utility>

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

void clear_and_insert(scanner::MarketState& state, scanner::WsMessage& message) {
  if (auto* snapshot = std::get_if<scanner::Snapshot>(&message)) {
    state.rows.clear();
    for (auto& row : snapshot->symbols)
      state.rows.insert_or_assign(row.sym, std::move(row));
  } else if (auto* update = std::get_if<scanner::Update>(&message)) {
    for (auto& row : update->symbols)
      state.rows.insert_or_assign(row.sym, std::move(row));
  }
}

template <class Apply>
void locked_part(benchmark::State& state, const scanner::WsMessage& message, Apply apply) {
  // A market that has already seen this universe, as in a steady feed.
  scanner::MarketState market = scanner::new_market_state(100);
  scanner::WsMessage first = messages().snapshot;
  scanner::DisplacedRecords displaced;
  scanner::apply_decoded(market, first, displaced);
  for (auto _ : state) {
    scanner::WsMessage copy = message;
    scanner::DisplacedRecords leftovers;
    const auto start = std::chrono::steady_clock::now();
    apply(market, copy, leftovers);
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
}

void register_all() {
  const std::pair<const char*, const scanner::WsMessage*> inputs[] = {
      {"apply_locked/snapshot_10000_rows/", &messages().snapshot},
      {"apply_locked/update_500_rows/", &messages().update}};
  for (const auto& [group, message] : inputs) {
    benchmark::RegisterBenchmark((std::string(group) + "ours").c_str(),
                                 [message = message](benchmark::State& state) {
                                   locked_part(state, *message, scanner::apply_decoded);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(
        (std::string(group) + "clear_and_insert").c_str(),
        [message = message](benchmark::State& state) {
          locked_part(state, *message,
                      [](scanner::MarketState& market, scanner::WsMessage& copy,
                         scanner::DisplacedRecords&) { clear_and_insert(market, copy); });
        })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
}

const int registered = (register_all(), 0);

}  // namespace
