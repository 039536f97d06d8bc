// Decode throughput on the feed's own texts, beside other JSON readers that
// do the same work ("rows_*": each builds the SymbolRow list with the feed's
// value rules, checked once against ours for equal rows before it is timed),
// and beside three that do less: simdjson and nlohmann build a document,
// RapidJSON only tokenises.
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

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "decode_peers.hpp"
#include "feed/encode_ws_message.hpp"
#include "feed/message_decoder.hpp"
#include "feed/ws_message.hpp"
#include "feed_texts.hpp"

namespace {

const scanner::bench::FeedTexts& texts() {
  return scanner::bench::feed_texts();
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

// The rows ours decodes from `text`, and their kind.
scanner::bench::PeerMessage decoded_by_ours(const std::string& text) {
  scanner::MessageDecoder decoder;
  auto message = decoder.decode(text);
  scanner::bench::PeerMessage rows;
  if (!message)
    return rows;
  if (auto* snapshot = std::get_if<scanner::Snapshot>(*message)) {
    rows.snapshot = true;
    rows.rows = snapshot->symbols;
  } else if (auto* update = std::get_if<scanner::Update>(*message)) {
    rows.rows = update->symbols;
  }
  return rows;
}

// Whether a peer's first decode gave the rows ours gives; says where not, loudly.
bool same_as_ours(benchmark::State& state, bool decoded, const scanner::bench::PeerMessage& peer,
                  const std::string& text) {
  const auto ours = decoded_by_ours(text);
  std::string fault;
  if (!decoded) {
    fault = "rejected the text";
  } else if (peer.snapshot != ours.snapshot || peer.rows.size() != ours.rows.size()) {
    fault = "decoded another kind or row count";
  } else {
    for (std::size_t i = 0; i < ours.rows.size() && fault.empty(); ++i)
      if (!(peer.rows[i] == ours.rows[i]))
        fault = "differs from ours at row " + std::to_string(i) + " (" + ours.rows[i].sym + ")";
  }
  if (fault.empty())
    return true;
  std::fprintf(stderr, "a decode peer's rows are unequal to ours: %s\n", fault.c_str());
  state.SkipWithError(("rows unequal to ours: " + fault).c_str());
  return false;
}

template <bool (scanner::bench::SimdjsonOnDemandPeer::*Decode)(std::string_view,
                                                               scanner::bench::PeerMessage&)>
void rows_simdjson(benchmark::State& state, const std::string& text) {
  using scanner::bench::SimdjsonOnDemandPeer;
  if (!SimdjsonOnDemandPeer::runs_here()) {
    state.SkipWithError("this processor lacks AVX2");
    return;
  }
  const std::string padded = text + std::string(SimdjsonOnDemandPeer::PADDING, ' ');
  const std::string_view unpadded(padded.data(), text.size());
  SimdjsonOnDemandPeer peer;
  scanner::bench::PeerMessage rows;
  if (!same_as_ours(state, (peer.*Decode)(unpadded, rows), rows, text))
    return;
  for (auto _ : state) {
    if (!(peer.*Decode)(unpadded, rows))
      state.SkipWithError("rejected");
    benchmark::DoNotOptimize(rows);
  }
  label(state, text);
}

void rows_boost_json(benchmark::State& state, const std::string& text) {
  scanner::bench::BoostJsonPeer peer;
  scanner::bench::PeerMessage rows;
  if (!same_as_ours(state, peer.decode(text, rows), rows, text))
    return;
  for (auto _ : state) {
    if (!peer.decode(text, rows))
      state.SkipWithError("rejected");
    benchmark::DoNotOptimize(rows);
  }
  label(state, text);
}

// In situ, so each decode gets a fresh copy of the text, made off the clock.
void rows_rapidjson_sax(benchmark::State& state, const std::string& text) {
  scanner::bench::RapidJsonPeer peer;
  scanner::bench::PeerMessage rows;
  std::vector<char> copy(text.c_str(), text.c_str() + text.size() + 1);
  if (!same_as_ours(state, peer.decode(copy, rows), rows, text))
    return;
  for (auto _ : state) {
    state.PauseTiming();
    copy.assign(text.c_str(), text.c_str() + text.size() + 1);
    state.ResumeTiming();
    if (!peer.decode(copy, rows))
      state.SkipWithError("rejected");
    benchmark::DoNotOptimize(rows);
  }
  label(state, text);
}

void register_all() {
  const std::pair<const char*, const std::string*> inputs[] = {
      {"snapshot_10000_rows", &texts().snapshot}, {"update_500_rows", &texts().update}};
  const std::pair<const char*, void (*)(benchmark::State&, const std::string&)> contenders[] = {
      {"ours", ours},
      {"fresh", fresh},
      {"rows_simdjson_ondemand", rows_simdjson<&scanner::bench::SimdjsonOnDemandPeer::decode>},
      {"rows_simdjson_ondemand_ordered",
       rows_simdjson<&scanner::bench::SimdjsonOnDemandPeer::decode_in_declared_order>},
      {"rows_boost_json", rows_boost_json},
      {"rows_rapidjson_sax", rows_rapidjson_sax},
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
