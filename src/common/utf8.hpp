#pragma once

#include <cstddef>
#include <string_view>

namespace scanner {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes) noexcept;

// Byte length of the last whole character of valid UTF-8 text, 0 when empty.
std::size_t last_utf8_char_length(std::string_view text) noexcept;

}  // namespace scanner
