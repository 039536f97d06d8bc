// The benchmark entry point. Besides the usual table it prints, for every
// group of benchmarks named "<group>/<contender>" that has a contender
// "ours", how many times faster ours ran than each other contender, all
// measured in this one run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr std::string_view MANUAL_TIME_SUFFIX = "/manual_time";

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred)
        continue;
      // Manually timed benchmarks clock only their own section; the others
      // are compared by CPU time, which the shared machine's load disturbs
      // far less than wall time.
      std::string name = run.benchmark_name();
      const bool manual_time = name.ends_with(MANUAL_TIME_SUFFIX);
      if (manual_time)
        name.resize(name.size() - MANUAL_TIME_SUFFIX.size());
      const auto slash = name.rfind('/');
      if (slash == std::string::npos)
        continue;
      groups_[name.substr(0, slash)][name.substr(slash + 1)] =
          manual_time ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
    }
  }

  void print_ratios() const {
    std::printf("\nSpeed of ours relative to each contender (same run, %u cores):\n",
                std::thread::hardware_concurrency());
    for (const auto& [group, times] : groups_) {
      const auto ours = times.find("ours");
      if (ours == times.end())
        continue;
      for (const auto& [contender, time] : times) {
        if (contender == "ours")
          continue;
        std::printf("  %-36s ours / %-16s = %5.2fx\n", group.c_str(), contender.c_str(),
                    time / ours->second);
      }
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> groups_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
