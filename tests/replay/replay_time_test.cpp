// The moments --from and --to accept.

#include <gtest/gtest.h>

#include <cstdlib>

#include "sim/replay_source.hpp"

namespace scanner::sim {
namespace {

constexpr std::int64_t SECOND = 1'000'000'000;
// 2025-12-06 05:46:40 UTC.
constexpr std::int64_t START = 1'765'000'000 * SECOND;

// Times of day are read in the local zone, so the zone is fixed first; otherwise the expected
// seconds would depend on the machine.
TEST(ReplayTime, OffsetsAndTimesOfDay) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  struct Case {
    const char* text;
    std::int64_t after_start_s;  // -1: refused
  };
  // START is 05:46:40, so 05:50 is 200 s later, and 05:40 is 400 s earlier, giving 86,400 - 400 =
  // 86,000. +1:02:03 is 3600 + 120 + 3. After a colon two digits below 60 are needed, and a bare
  // number without the plus is refused.
  for (const auto& [text, after_start_s] : std::initializer_list<Case>{
           {"+0", 0},
           {"+90", 90},
           {"+1:30", 90},
           {"+1:02:03", 3723},
           {"05:50", 200},
           {"05:46:40", 0},
           {"05:40", 86'000},  // before the start: the next day
           {"+1:3", -1},
           {"+1:60", -1},
           {"+-5", -1},
           {"+", -1},
           {"90", -1},
           {"24:00", -1},
           {"5:50:00:00", -1},
           {"09:3x", -1},
       }) {
    SCOPED_TRACE(text);
    const auto parsed = parse_replay_time(text, START);
    if (after_start_s < 0) {
      ASSERT_FALSE(parsed);
      // A refusal has to quote the text it was given.
      EXPECT_NE(parsed.error().find(text), std::string::npos);
    } else {
      ASSERT_TRUE(parsed) << parsed.error();
      EXPECT_EQ(*parsed, START + after_start_s * SECOND);
    }
  }
}

}  // namespace
}  // namespace scanner::sim
