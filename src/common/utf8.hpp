#pragma once
// UTF-8 for every layer: the one decoder (which is also the validator) and
// the one encoder. Well-formed means no overlongs, no surrogates and nothing
// above U+10FFFF.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace scanner {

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

// Decodes the character at the start of `text` (which must not be empty),
// step by step, so that text cut short or malformed (keyboard bytes, screen
// text from the network) can go on after it.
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

// True for the second to fourth bytes of a character.
constexpr bool is_utf8_continuation(char byte) noexcept {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// True when all of `bytes` is well-formed UTF-8. Runs of ASCII, most of any
// feed message, are passed over a block at a time.
bool is_valid_utf8(std::string_view bytes) noexcept;

// Byte length of the last whole character of valid UTF-8 text, 0 when empty.
std::size_t last_utf8_char_length(std::string_view text) noexcept;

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

// The most bytes one character takes.
inline constexpr std::size_t MAX_UTF8_CHAR_BYTES = 4;

// Bytes that encoding `ch` takes.
constexpr std::size_t utf8_length(char32_t ch) noexcept {
  return ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
}

// Writes the bytes of scalar value `ch` (callers keep surrogates and values
// past U+10FFFF out) to `out`, which has room for utf8_length(ch) of them,
// and returns their count.
constexpr std::size_t encode_utf8(char32_t ch, char* out) noexcept {
  const std::size_t length = utf8_length(ch);
  if (length == 1) {
    out[0] = static_cast<char>(ch);
    return 1;
  }
  // Continuation bytes from the last, then the lead byte with its marker.
  for (std::size_t i = length - 1; i > 0; --i) {
    out[i] = static_cast<char>(0x80 | (ch & 0x3F));
    ch >>= 6;
  }
  constexpr unsigned char LEAD_MARKERS[] = {0, 0, 0xC0, 0xE0, 0xF0};
  out[0] = static_cast<char>(LEAD_MARKERS[length] | ch);
  return length;
}

inline void append_utf8(std::string& text, char32_t ch) {
  char bytes[MAX_UTF8_CHAR_BYTES];
  text.append(bytes, encode_utf8(ch, bytes));
}

}  // namespace scanner
