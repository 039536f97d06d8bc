// What a thread pays for waiting: the CPU time of one wait that times out,
// with nothing else done, counting the kernel's work of putting the thread
// to sleep and onto a CPU again. The client's main thread waits like this
// ten times a second and its feed thread once per message at least; no
// work of the client's own can cost less than its wake-ups, and on a
// virtual machine each one costs tens of microseconds.

#include <benchmark/benchmark.h>
#include <poll.h>

namespace {

void wake_up(benchmark::State& state, int wait_ms) {
  for (auto _ : state)
    benchmark::DoNotOptimize(::poll(nullptr, 0, wait_ms));
}

// The idle client's event wait; two seconds asleep in all.
BENCHMARK_CAPTURE(wake_up, after_100ms_wait, 100)->Name("wake_up/after_100ms_wait")->Iterations(20);

}  // namespace
