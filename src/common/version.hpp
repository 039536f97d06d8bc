#pragma once

#include <string_view>

namespace scanner {

// Shown by --version and on the header box.
inline constexpr std::string_view VERSION_TEXT = "0.9.251 (3c1d8a07)";

}  // namespace scanner
