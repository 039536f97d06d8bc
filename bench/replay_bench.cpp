// Recording files: seeking to the middle of an hour-long recording, reading
// one second of the standard load, and making the market of the middle
// moment as a replay that starts there does.
//
// The hour is synthetic: 3,600 one-second frames of 20 updates of 50 rows
// each (the standard load's updates carry 500; one such second is timed on
// its own), after a 10,000-row snapshot, with a 10,000-row checkpoint every
// minute as the recorder writes.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "feed/encode_ws_message.hpp"
#include "sim/market_generator.hpp"
#include "sim/recording/replay_reader.hpp"
#include "sim/recording/replay_writer.hpp"
#include "sim/replay/replay_source.hpp"

namespace {

using scanner::replay::RecordKind;
using scanner::replay::ReplayReader;
using scanner::replay::ReplayWriter;

constexpr std::int64_t NS_PER_SECOND = 1'000'000'000;
constexpr std::int64_t START = 1'765'000'000 * NS_PER_SECOND;
constexpr int UPDATES_PER_SECOND = 20;

std::filesystem::path temp_file(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("replay_bench_" + std::to_string(::getpid()) + "_" + name);
}

// A file of `seconds` seconds at 20 updates a second of `rows` rows each,
// removed at exit.
class Recording {
 public:
  Recording(const std::string& name, int seconds, std::size_t rows) : path_(temp_file(name)) {
    scanner::sim::MarketGenerator market(7, 10'000);
    std::vector<std::string> updates;
    for (int i = 0; i < 2 * UPDATES_PER_SECOND; ++i)
      updates.push_back(scanner::encode_ws_message(market.step(rows)));
    auto writer = ReplayWriter::create(
        path_.string(),
        {.program_version = "bench", .start_time_ns = START, .source_url = "ws://x"});
    (void)writer->append(START, RecordKind::Connected, "");
    const auto snapshot = scanner::encode_ws_message(market.snapshot());
    (void)writer->append(START, RecordKind::Message, snapshot);
    for (int second = 0; second < seconds; ++second) {
      // The market whole once a minute, as the recorder writes it.
      if (second % 60 == 59)
        (void)writer->append(START + second * NS_PER_SECOND, RecordKind::Checkpoint,
                             scanner::replay::checkpoint_bytes(snapshot, ""));
      for (int k = 0; k < UPDATES_PER_SECOND; ++k) {
        const auto at = START + second * NS_PER_SECOND + (k + 1) * NS_PER_SECOND / 21;
        (void)writer->append(
            at, RecordKind::Message,
            updates[static_cast<std::size_t>(second * UPDATES_PER_SECOND + k) % updates.size()]);
      }
    }
    (void)writer->finish();
  }
  ~Recording() { std::filesystem::remove(path_); }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

const Recording& hour() {
  static const Recording recording("hour.rec", 3'600, 50);
  return recording;
}

void BM_SeekToTheMiddleOfAnHour(benchmark::State& state) {
  const auto path = hour().path();
  for (auto _ : state) {
    auto reader = ReplayReader::open(path);
    const auto frame = reader->frame_at(START + 1'800 * NS_PER_SECOND);
    auto records = reader->read_frame(frame);
    benchmark::DoNotOptimize(records->size());
  }
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_SeekToTheMiddleOfAnHour)->Unit(benchmark::kMillisecond);

void BM_ReadOneSecondOfTheStandardLoad(benchmark::State& state) {
  static const Recording second("second.rec", 2, 500);
  const auto reader = ReplayReader::open(second.path());
  for (auto _ : state) {
    auto records = reader->read_frame(1);
    benchmark::DoNotOptimize(records->size());
  }
}
BENCHMARK(BM_ReadOneSecondOfTheStandardLoad)->Unit(benchmark::kMillisecond);

// From the last checkpoint before the middle: the checkpoint and every
// update after it decoded and applied.
void BM_MarketAtTheMiddleOfAnHour(benchmark::State& state) {
  const auto path = hour().path();
  for (auto _ : state) {
    auto source = scanner::sim::replay_recording(
        {.file = path, .from_ns = START + 1'800 * NS_PER_SECOND, .to_ns = {}});
    benchmark::DoNotOptimize(source->get());
  }
}
BENCHMARK(BM_MarketAtTheMiddleOfAnHour)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
