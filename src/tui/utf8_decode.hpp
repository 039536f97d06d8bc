#pragma once
// Step-by-step UTF-8 decoding for text that may be cut short or malformed:
// screen text from the network and bytes read from the keyboard.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tui {

struct DecodedChar {
  enum class Status : std::uint8_t {
    Ok,          // `ch` is a scalar value taken from `length` bytes
    Invalid,     // the first `length` bytes are no part of any character
    Incomplete,  // the text ends inside a character that may still be completed
  };
  Status status = Status::Ok;
  char32_t ch = 0;
  std::size_t length = 0;
};

// Decodes the character at the start of `text` (which must not be empty).
// Overlongs, surrogates and values above U+10FFFF are invalid.
constexpr DecodedChar decode_utf8(std::string_view text) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80)
    return {DecodedChar::Status::Ok, lead, 1};

  std::size_t length = 0;
  char32_t value = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0)
      low = 0xA0;  // overlong
    if (lead == 0xED)
      high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0)
      low = 0x90;  // overlong
    if (lead == 0xF4)
      high = 0x8F;  // above U+10FFFF
  } else {
    return {DecodedChar::Status::Invalid, 0, 1};
  }

  for (std::size_t i = 1; i < length; ++i) {
    if (i == text.size())
      return {DecodedChar::Status::Incomplete, 0, i};
    const unsigned char next = byte(i);
    const bool fits = i == 1 ? (next >= low && next <= high) : (next & 0xC0) == 0x80;
    // The lead byte and the good continuations before `next` are dropped as one.
    if (!fits)
      return {DecodedChar::Status::Invalid, 0, i};
    value = (value << 6) | (next & 0x3F);
  }
  return {DecodedChar::Status::Ok, value, length};
}

// Calls `visit(char32_t)` for every character of `text`; each malformed or
// cut-off sequence comes out as one U+FFFD.
template <class Visit>
constexpr void for_each_char(std::string_view text, Visit&& visit) {
  while (!text.empty()) {
    const DecodedChar decoded = decode_utf8(text);
    visit(decoded.status == DecodedChar::Status::Ok ? decoded.ch : U'\uFFFD');
    text.remove_prefix(decoded.length);
  }
}

}  // namespace tui
