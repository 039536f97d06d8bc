#pragma once
// How many terminal cells text takes, and Unicode-aware upper-casing.

#include <cstddef>
#include <string>
#include <string_view>

namespace tui {

// Cells taken by one character: 2 for East Asian wide and fullwidth
// characters and emoji shown as emoji by default; 0 for combining marks,
// format characters (zero-width space, joiners), conjoining Hangul vowels and
// finals, and control characters; 1 otherwise.
int char_width(char32_t ch);

// C0 and C1 control characters and DEL: never drawn, they would steer the
// terminal instead.
constexpr bool is_control(char32_t ch) {
  return ch < 0x20 || (ch >= 0x7F && ch < 0xA0);
}

// Cells taken by UTF-8 `text`; each malformed byte sequence counts as one
// replacement character (1 cell).
std::size_t text_width(std::string_view utf8);

// Full Unicode upper-casing, language-neutral: a letter may become several
// ("ß" becomes "SS"). Malformed sequences become U+FFFD.
std::string to_upper(std::string_view utf8);

}  // namespace tui
