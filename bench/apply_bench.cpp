// The time a feed message holds the market lock: only the storing of decoded
// records in the state, timed alone (decoding and freeing happen outside
// the lock and outside the clock; so are the rows a snapshot replaces).
// "moved" stores as the program did before, moving every record in (a
// replaced row's texts freed, the record's taken); "unordered_map" is that
// on the standard node-based hash map, with clear() keeping its buckets and
// freeing the old rows inside the clock.
//
// "feed_cycle/*" clocks a message's whole way as the program runs it, one
// message after another on one connection: decoding, storing under the
// lock, freeing or keeping what was replaced. "fresh_moved" is the way
// before: a new message decoded each time, moved in, then freed.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "feed/encode_ws_message.hpp"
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

// The store as it was before records were copied over existing rows.
void apply_moving(scanner::MarketState& state, scanner::WsMessage& message,
                  scanner::SymbolRows::Entries& retired) {
  constexpr auto MOVE = scanner::SymbolRows::Handover::Move;
  if (auto* snapshot = std::get_if<scanner::Snapshot>(&message)) {
    state.rows.clear_into(retired);
    state.rows.upsert_each(snapshot->symbols, MOVE);
  } else if (auto* update = std::get_if<scanner::Update>(&message)) {
    state.rows.upsert_each(update->symbols, MOVE);
  }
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
                                         scanner::FeedApplier::store(state, copy, retired);
                                       },
                                       cold);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string(group) + "moved").c_str(),
                                 [message = message, cold = cold](benchmark::State& bench) {
                                   locked_part(bench, *message, scanner::new_market_state(100),
                                               apply_moving, cold);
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

// The texts of the two messages, as the feed sends them.
const std::string& text_of(const scanner::WsMessage& message) {
  static const std::string snapshot = scanner::encode_ws_message(messages().snapshot);
  static const std::string update = scanner::encode_ws_message(messages().update);
  return &message == &messages().snapshot ? snapshot : update;
}

// One connection's messages, each applied whole; the state starts holding
// the whole universe.
// With `pause`, the thread sleeps that long before each message, outside the
// clock, as the feed thread waits for the next one: the caches and the rest of
// the processor's state are then as the running program finds them.
template <class ApplyText>
void feed_cycle(benchmark::State& bench, const std::string& text, ApplyText apply_text,
                std::chrono::milliseconds pause = {}) {
  const auto shared = scanner::make_shared_market_state(100);
  apply_text(*shared, text_of(messages().snapshot));
  for (auto _ : bench) {
    if (pause.count() != 0) {
      bench.PauseTiming();
      std::this_thread::sleep_for(pause);
      bench.ResumeTiming();
    }
    apply_text(*shared, text);
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * text.size()));
}

void fresh_moved(scanner::Mutex<scanner::MarketState>& shared, const std::string& text) {
  auto decoded = scanner::decode_ws_message(text);
  if (!decoded)
    return;
  scanner::SymbolRows::Entries retired;
  if (const auto* snapshot = std::get_if<scanner::Snapshot>(&*decoded))
    retired.reserve(snapshot->symbols.size());
  auto state = shared.lock();
  apply_moving(*state, *decoded, retired);
}

void register_cycles() {
  const std::pair<const char*, const scanner::WsMessage*> inputs[] = {
      {"feed_cycle/snapshot_10000_rows/", &messages().snapshot},
      {"feed_cycle/update_500_rows/", &messages().update}};
  for (const auto& [group, message] : inputs) {
    benchmark::RegisterBenchmark(
        (std::string(group) + "ours").c_str(), [message = message](benchmark::State& bench) {
          scanner::FeedApplier applier;
          feed_cycle(bench, text_of(*message),
                     [&](auto& shared, const std::string& text) { applier.apply(shared, text); });
        });
    benchmark::RegisterBenchmark((std::string(group) + "fresh_moved").c_str(),
                                 [message = message](benchmark::State& bench) {
                                   feed_cycle(bench, text_of(*message), fresh_moved);
                                 });
  }
  // The update as the running program's feed thread meets it: 50 ms asleep
  // before each, at the standard load's 20 updates a second.
  benchmark::RegisterBenchmark("feed_cycle/update_500_rows_after_sleep/ours", [](benchmark::State&
                                                                                     bench) {
    scanner::FeedApplier applier;
    feed_cycle(
        bench, text_of(messages().update),
        [&](auto& shared, const std::string& text) { applier.apply(shared, text); },
        std::chrono::milliseconds(50));
  })->Iterations(80);
}

const int registered = (register_all(), register_cycles(), 0);

}  // namespace
