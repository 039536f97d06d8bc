// Where a frame's time goes when its thread has just slept, as the client's
// main thread always has: the 160x50 Volume frame of `ui_frame_160x50_*` cut
// into its steps, each timed on the thread's CPU clock, warm and after a
// 100 ms sleep. The machines measured here count no cache misses, so this is
// how the cold share of each step is seen: blanking the back buffer, the walk
// over the rows' hot fields, the frame composed right after that walk (its
// own walk then finds them warm: what is left is painting and the rows
// shown), and comparing with the previous frame. The "then spinning" form
// keeps the processor busy for 1 ms after the sleep, outside the clock: if
// the cost were the processor waking slowly, it would vanish there.

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

#include "feed/market_state.hpp"
#include "screen_market.hpp"
#include "tui/buffer.hpp"
#include "ui/frame.hpp"
#include "ui/row_walk.hpp"
#include "ui/tabs.hpp"

namespace {

using scanner::MarketState;

constexpr tui::Rect SCREEN{0, 0, 160, 50};

enum class Before { Nothing, Sleep, SleepThenSpin };

double thread_cpu_us() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

void spin_for_us(double microseconds) {
  const double start = thread_cpu_us();
  while (thread_cpu_us() - start < microseconds) {
  }
}

void frame_parts(benchmark::State& bench, std::size_t symbols, Before before) {
  const MarketState state = scanner::bench::screen_market(symbols, scanner::Tab::Volume);
  const scanner::FrameLayout layout = scanner::frame_layout(SCREEN);
  tui::Buffer buffer(SCREEN);
  tui::Buffer previous(SCREEN);

  double blank = 0, walk = 0, compose = 0, compare = 0;
  for (auto _ : bench) {
    if (before != Before::Nothing) {
      bench.PauseTiming();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (before == Before::SleepThenSpin)
        spin_for_us(1000);
      bench.ResumeTiming();
    }
    const double start = thread_cpu_us();
    buffer.reset();
    const double blanked = thread_cpu_us();
    benchmark::DoNotOptimize(
        scanner::walk_rows(state, {.summary = true, .live_view = true}).live_view.size());
    const double walked = thread_cpu_us();
    scanner::compose_frame(state, layout, buffer);
    const double composed = thread_cpu_us();
    for (std::uint16_t y = 0; y < SCREEN.height; ++y)
      benchmark::DoNotOptimize(tui::same_cells(buffer.row(y), previous.row(y)));
    const double compared = thread_cpu_us();
    std::swap(buffer, previous);
    blank += blanked - start;
    walk += walked - blanked;
    compose += composed - walked;
    compare += compared - composed;
  }
  const auto average = [&](double total) {
    return benchmark::Counter(total / static_cast<double>(bench.iterations()));
  };
  bench.counters["blank_us"] = average(blank);
  bench.counters["walk_us"] = average(walk);
  bench.counters["compose_after_walk_us"] = average(compose);
  bench.counters["compare_us"] = average(compare);
}

[[maybe_unused]] const bool registered = [] {
  const std::pair<const char*, Before> befores[] = {
      {"warm", Before::Nothing},
      {"after_sleep", Before::Sleep},
      {"after_sleep_then_spinning", Before::SleepThenSpin}};
  for (const std::size_t symbols : {0, 10'000}) {
    for (const auto& [name, before] : befores) {
      auto* registered = benchmark::RegisterBenchmark(
          ("ui_frame_parts_160x50_" + std::string(name) + "_volume_" + std::to_string(symbols))
              .c_str(),
          frame_parts, symbols, before);
      registered->Unit(benchmark::kMicrosecond);
      // Asleep four seconds in all; the warm form as many frames as the clock wants.
      if (before != Before::Nothing)
        registered->Iterations(40);
    }
  }
  return true;
}();

}  // namespace
