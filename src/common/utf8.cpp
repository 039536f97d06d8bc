/*
 * Validates by alternating an ASCII skip with one decode_utf8 call for the character that stopped
 * it, until the end or a bad sequence.
 */
#include "common/utf8.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace scanner {

namespace {

// The first byte of `p` to `end` that is not ASCII, or `end`.
const char* skip_ascii(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int high_bits = _mm_movemask_epi8(block);
    // Bit i is the top bit of byte i, so 0x0008 gives p + 3.
    if (high_bits != 0)
      return p + __builtin_ctz(static_cast<unsigned>(high_bits));
    p += 16;
  }
#endif
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    // Tells only that some byte is high; the byte loop below finds which.
    if ((word & 0x8080808080808080ULL) != 0)
      break;
    p += 8;
  }
  while (p != end && static_cast<unsigned char>(*p) < 0x80)
    ++p;
  return p;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  for (;;) {
    p = skip_ascii(p, end);
    if (p == end)
      return true;
    const DecodedChar decoded = decode_utf8(std::string_view(p, static_cast<std::size_t>(end - p)));
    // Incomplete fails too, so text cut inside a character is rejected.
    if (decoded.status != DecodedChar::Status::Ok)
      return false;
    p += decoded.length;
  }
}

std::size_t last_utf8_char_length(std::string_view text) noexcept {
  if (text.empty())
    return 0;
  std::size_t length = 1;
  // With bytes 61 C3 A9, A9 is a continuation and C3 is not, so length ends at 2.
  while (length < text.size() && length < MAX_UTF8_CHAR_BYTES &&
         is_utf8_continuation(text[text.size() - length])) {
    ++length;
  }
  return length;
}

}  // namespace scanner
