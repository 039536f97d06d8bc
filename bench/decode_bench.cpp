// Decode throughput on the feed's own texts, beside three JSON readers doing
// less work: simdjson and nlohmann build a document, RapidJSON only tokenises,
// while ours also validates the grammar and builds the records.
//
// Ours decodes as the program does, into one decoder kept from message to
// message, whose records (and their texts) the next decode writes over, as
// simdjson reuses its parser's memory. "fresh" is decode_ws_message, a new
// message each time, the way the program decoded before: freeing its result
// is not decoding, so it is freed outside the clock (nlohmann's too), and
// "free/*" clocks that freeing alone.

#include <benchmark/benchmark.h>
#include <rapidjson/reader.h>
#include <simdjson.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "feed/encode_ws_message.hpp"
#include "feed/message_decoder.hpp"
#include "feed/ws_message.hpp"
#include "sim/market_generator.hpp"

namespace {

struct Texts {
  std::string snapshot;
  std::string update;
};

const Texts& texts() {
  static const Texts generated = [] {
    scanner::sim::MarketGenerator market(2024, 10'000);
    Texts texts{scanner::encode_ws_message(market.snapshot()), {}};
    texts.update = scanner::encode_ws_message(market.step(500));
    return texts;
  }();
  return generated;
}

void label(benchmark::State& state, const std::string& text) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Destroys `result` with the clock stopped.
template <class Result>
void free_unclocked(benchmark::State& state, Result& result) {
  state.PauseTiming();
  { const Result freed = std::move(result); }
  state.ResumeTiming();
}

void ours(benchmark::State& state, const std::string& text) {
  scanner::MessageDecoder decoder;
  for (auto _ : state) {
    auto message = decoder.decode(text);
    if (!message)
      state.SkipWithError("rejected");
    benchmark::DoNotOptimize(message);
  }
  label(state, text);
}

void fresh(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto message = scanner::decode_ws_message(text);
    if (!message)
      state.SkipWithError("rejected");
    benchmark::DoNotOptimize(message);
    free_unclocked(state, message);
  }
  label(state, text);
}

void free_decoded(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    state.PauseTiming();
    auto message = scanner::decode_ws_message(text);
    state.ResumeTiming();
    { const auto freed = std::move(message); }
  }
}

void simdjson_dom(benchmark::State& state, const std::string& text) {
  const simdjson::padded_string padded(text);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    auto document = parser.parse(padded);
    if (document.error())
      state.SkipWithError("rejected");
    benchmark::DoNotOptimize(document);
  }
  label(state, text);
}

void rapidjson_sax(benchmark::State& state, const std::string& text) {
  rapidjson::Reader reader;
  rapidjson::BaseReaderHandler<> handler;
  for (auto _ : state) {
    rapidjson::StringStream stream(text.c_str());
    const auto result = reader.Parse<rapidjson::kParseFullPrecisionFlag>(stream, handler);
    if (result.IsError())
      state.SkipWithError("rejected");
  }
  label(state, text);
}

void nlohmann_json(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto document = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(document);
    free_unclocked(state, document);
  }
  label(state, text);
}

void register_all() {
  const std::pair<const char*, const std::string*> inputs[] = {
      {"snapshot_10000_rows", &texts().snapshot}, {"update_500_rows", &texts().update}};
  const std::pair<const char*, void (*)(benchmark::State&, const std::string&)> contenders[] = {
      {"ours", ours},
      {"fresh", fresh},
      {"simdjson_dom", simdjson_dom},
      {"rapidjson_sax", rapidjson_sax},
      {"nlohmann", nlohmann_json}};
  for (const auto& [input, text] : inputs) {
    benchmark::RegisterBenchmark(
        (std::string("free/") + input).c_str(),
        [text = text](benchmark::State& state) { free_decoded(state, *text); });
    for (const auto& [contender, run] : contenders) {
      benchmark::RegisterBenchmark(
          (std::string("decode/") + input + "/" + contender).c_str(),
          [run = run, text = text](benchmark::State& state) { run(state, *text); });
    }
  }
}

const int registered = (register_all(), 0);

}  // namespace
