#pragma once
// The moments that --from and --to name.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/expected.hpp"

namespace scanner::sim {

// A moment of a recording that started at `start_ns`: "+SECONDS", "+M:SS" or
// "+H:MM:SS" after the start, or a local time of day "HH:MM" or "HH:MM:SS"
// (on the start's date, or the day after when that is before the start).
Expected<std::int64_t, std::string> parse_replay_time(std::string_view text, std::int64_t start_ns);

}  // namespace scanner::sim
