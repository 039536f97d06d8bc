/*
 * Turns the text of a replay moment into UTC nanoseconds. Text starting with '+' is an offset
 * added to the recording's start; other text is a time of day set on the start's local date
 * through mktime, so that result depends on the process's time zone. Both paths split the text
 * with clock_seconds, and failures come back as an error string.
 */
#include "sim/replay/replay_time.hpp"

#include <charconv>
#include <ctime>
#include <optional>
#include <vector>

#include "sim/recording/replay_format.hpp"

namespace scanner::sim {

namespace {

constexpr std::int64_t NS_PER_SECOND = 1'000'000'000;
constexpr std::int64_t SECONDS_PER_DAY = 86'400;

// "H:MM:SS", "M:SS" or "S" as seconds; nothing when malformed.
std::optional<std::int64_t> clock_seconds(std::string_view text, std::size_t max_parts) {
  std::vector<std::int64_t> parts;
  while (true) {
    const auto colon = text.find(':');
    const auto part = text.substr(0, colon);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // A trailing colon leaves an empty part for the next pass, so "5:" is refused; the end check
    // refuses "5x".
    if (part.empty() || error != std::errc{} || end != part.data() + part.size() || value < 0 ||
        part.size() > 9)
      return std::nullopt;
    // Every part after the first is below 60, in two digits.
    if (!parts.empty() && (value >= 60 || part.size() != 2))
      return std::nullopt;
    parts.push_back(value);
    if (colon == std::string_view::npos)
      break;
    text.remove_prefix(colon + 1);
  }
  // Checked before the sum: three parts of at most nine characters cannot overflow it.
  if (parts.size() > max_parts)
    return std::nullopt;
  std::int64_t seconds = 0;
  for (const auto part : parts)
    seconds = seconds * 60 + part;
  return seconds;
}

}  // namespace

Expected<std::int64_t, std::string> parse_replay_time(std::string_view text,
                                                      std::int64_t start_ns) {
  const auto invalid = [&] {
    return Unexpected{"invalid time '" + std::string(text) +
                      "': use +SECONDS, +M:SS or +H:MM:SS after the start, or HH:MM[:SS]"};
  };
  // The moment must be one the clock can hold, whatever the recording's start.
  const auto too_far = [&] {
    return Unexpected{"time '" + std::string(text) + "' is too far from the recording's start"};
  };
  if (text.starts_with('+')) {
    const auto offset = clock_seconds(text.substr(1), 3);
    if (!offset)
      return invalid();
    std::int64_t moment = 0;
    // 999,999,999 hours fit 64 bits as seconds but not as nanoseconds.
    if (__builtin_mul_overflow(*offset, NS_PER_SECOND, &moment) ||
        __builtin_add_overflow(start_ns, moment, &moment))
      return too_far();
    return moment;
  }
  // A time of day: at least hours and minutes, hours below 24.
  if (text.find(':') == std::string_view::npos)
    return invalid();
  const auto seconds_of_day = clock_seconds(text, 3);
  const bool has_seconds = text.find(':') != text.rfind(':');
  if (!seconds_of_day)
    return invalid();
  // Without seconds the sum counted minutes: "9:30" gave 570, and 570 * 60 is the 34,200 that
  // "9:30:00" gives directly.
  const auto of_day = has_seconds ? *seconds_of_day : *seconds_of_day * 60;
  if (of_day >= SECONDS_PER_DAY)
    return invalid();
  // Local midnight of the start's date.
  const std::time_t start_seconds = static_cast<std::time_t>(start_ns / NS_PER_SECOND);
  std::tm local{};
  if (::localtime_r(&start_seconds, &local) == nullptr)
    return too_far();
  local.tm_hour = static_cast<int>(of_day / 3600);
  local.tm_min = static_cast<int>(of_day / 60 % 60);
  local.tm_sec = static_cast<int>(of_day % 60);
  // Lets mktime work out daylight saving for the new time, which may differ from the start's.
  local.tm_isdst = -1;
  std::int64_t moment = 0;
  if (__builtin_mul_overflow(static_cast<std::int64_t>(std::mktime(&local)), NS_PER_SECOND,
                             &moment))
    return too_far();
  // The named time has whole seconds only, so 09:30:00 for a recording begun at 09:30:00.4 must
  // stay on that date.
  if (replay::nanoseconds_between(moment, start_ns) > NS_PER_SECOND) {
    // mktime carries a day past the month's end into the next month.
    local.tm_mday += 1;
    local.tm_isdst = -1;
    if (__builtin_mul_overflow(static_cast<std::int64_t>(std::mktime(&local)), NS_PER_SECOND,
                               &moment))
      return too_far();
  }
  return moment;
}

}  // namespace scanner::sim
