// The moments --from and --to accept.

#include "sim/replay/replay_time.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace scanner::sim {
namespace {

constexpr std::int64_t SECOND = 1'000'000'000;
// 2025-12-06 05:46:40 UTC.
constexpr std::int64_t START = 1'765'000'000 * SECOND;

// The time zone is set to UTC because the expected seconds for times of day hold only there.
TEST(ReplayTime, OffsetsAndTimesOfDay) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  struct Case {
    const char* text;
    std::int64_t after_start_s;  // -1: refused
  };
  // START is 05:46:40, so 05:50 is 200 s later, and 05:40, 400 s earlier, becomes 86,400 - 400 =
  // 86,000. After a plus sign two fields are minutes and seconds; without one they are hours and
  // minutes.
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
           {"+999999999:59:59", -1},  // past the clock's end
           {"+999999999", 999'999'999},
       }) {
    SCOPED_TRACE(text);
    const auto parsed = parse_replay_time(text, START);
    if (after_start_s < 0) {
      ASSERT_FALSE(parsed);
      // The refusal must quote the text it was given.
      EXPECT_NE(parsed.error().find(text), std::string::npos);
    } else {
      ASSERT_TRUE(parsed) << parsed.error();
      EXPECT_EQ(*parsed, START + after_start_s * SECOND);
    }
  }
}

// A recording's start comes from its file: near the clock's ends, a moment
// past them is refused rather than overflowed.
TEST(ReplayTime, MomentsPastTheClocksEndsAreRefused) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  constexpr auto MIN = std::numeric_limits<std::int64_t>::min();
  constexpr auto MAX = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* text;
    std::int64_t start;
    bool accepted;
  };
  // From one second before the end, +1 lands exactly on the last moment and is accepted. That last
  // moment falls at 23:47:16 UTC, so 23:59:59 on the same day is past it. The first moment falls
  // at 00:12:43, so 00:00 of that day comes before it and is refused.
  for (const auto& [text, start, accepted] : std::initializer_list<Case>{
           {"+1", MAX - SECOND, true},
           {"+2", MAX - SECOND, false},
           {"+0", MIN, true},
           {"23:59:59", MAX - SECOND, false},
           {"00:00", MIN, false},
       }) {
    SCOPED_TRACE(text);
    const auto parsed = parse_replay_time(text, start);
    EXPECT_EQ(parsed.has_value(), accepted) << (parsed ? "" : parsed.error());
  }
}

}  // namespace
}  // namespace scanner::sim
