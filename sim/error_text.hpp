#pragma once
// The one style of the simulator's messages on standard error, as
// command-line tools write them: the program's name, then what happened.

#include <string_view>

namespace scanner::sim {

inline constexpr std::string_view PROGRAM_NAME = "scanner-sim";
inline constexpr std::string_view ERROR_PREFIX = "scanner-sim: error: ";
inline constexpr std::string_view NOTE_PREFIX = "scanner-sim: ";

}  // namespace scanner::sim
