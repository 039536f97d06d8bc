// The benchmark entry point. Besides the usual table it prints, for every
// group of benchmarks named "<group>/<contender>" that has a contender
// "ours", how many times faster ours ran than each other contender, all
// measured in this one run. With repetitions, the ratio is that of the
// medians: on a shared machine a single repetition can land in a slow spell.
// Contenders named "rows_*" do the same work as ours; of them it also prints
// the ratio to the fastest.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr std::string_view MANUAL_TIME_SUFFIX = "/manual_time";
constexpr std::string_view SAME_WORK_PREFIX = "rows_";

// The CPU (or manual) times of one benchmark, one per repetition, or the
// median alone when only aggregates are reported.
struct Times {
  std::vector<double> repetitions;
  std::optional<double> reported_median;

  double median() const {
    if (reported_median)
      return *reported_median;
    std::vector<double> sorted = repetitions;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  }
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median))
        continue;
      // Manually timed benchmarks clock only their own section; the others
      // are compared by CPU time, which the shared machine's load disturbs
      // far less than wall time.
      std::string name = run.run_name.str();
      const bool manual_time = name.ends_with(MANUAL_TIME_SUFFIX);
      if (manual_time)
        name.resize(name.size() - MANUAL_TIME_SUFFIX.size());
      const auto slash = name.rfind('/');
      if (slash == std::string::npos)
        continue;
      const double time = manual_time ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
      Times& times = groups_[name.substr(0, slash)][name.substr(slash + 1)];
      if (median) {
        times.reported_median = time;
      } else {
        times.repetitions.push_back(time);
      }
    }
  }

  void print_ratios() const {
    std::printf("\nSpeed of ours relative to each contender (same run, %u cores):\n",
                std::thread::hardware_concurrency());
    for (const auto& [group, contenders] : groups_) {
      const auto ours = contenders.find("ours");
      if (ours == contenders.end())
        continue;
      for (const auto& [contender, times] : contenders) {
        if (contender == "ours")
          continue;
        std::printf("  %-36s ours / %-16s = %5.2fx", group.c_str(), contender.c_str(),
                    times.median() / ours->second.median());
        if (times.reported_median || times.repetitions.size() > 1)
          std::printf("  (medians)");
        std::printf("\n");
      }
      print_best_same_work_peer(group, contenders, ours->second);
    }
  }

 private:
  static void print_best_same_work_peer(const std::string& group,
                                        const std::map<std::string, Times>& contenders,
                                        const Times& ours) {
    const std::pair<const std::string, Times>* best = nullptr;
    for (const auto& contender : contenders)
      if (contender.first.starts_with(SAME_WORK_PREFIX) &&
          (best == nullptr || contender.second.median() < best->second.median()))
        best = &contender;
    if (best != nullptr)
      std::printf("  %-36s ours / best same-work peer (%s) = %5.2fx\n", group.c_str(),
                  best->first.c_str(), best->second.median() / ours.median());
  }

  std::map<std::string, std::map<std::string, Times>> groups_;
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
