#pragma once
// Finding where a JSON string's plain text ends: most strings of the feed
// are short runs of ASCII that one or two blocks of bytes hold whole.

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace scanner::json {

// Where string text leaves the fast path: the closing quote, an escape, a
// control character (invalid in JSON strings) or a byte of a multi-byte
// UTF-8 character (to be validated). Names and tickers are mostly short
// ASCII runs: one 16-byte block usually holds the whole string.
[[gnu::always_inline]] inline const char* find_string_special(const char* p,
                                                              const char* end) noexcept {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // A signed compare flags both the control characters and every byte
    // from 0x80 up (negative as signed) in one step.
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)),
                     _mm_cmplt_epi8(block, space));
    const int hits = _mm_movemask_epi8(special);
    if (hits != 0)
      return p + __builtin_ctz(static_cast<unsigned>(hits));
    p += 16;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      const std::uint64_t quote_bytes = word ^ (ONES * '"');
      const std::uint64_t backslash_bytes = word ^ (ONES * '\\');
      // Each term flags its lowest matching byte exactly (borrows only run
      // upwards from a true match), so the lowest flag overall is exact.
      const std::uint64_t hits =
          (((quote_bytes - ONES) & ~quote_bytes) | ((backslash_bytes - ONES) & ~backslash_bytes) |
           ((word - ONES * 0x20) & ~word) | word) &
          HIGH_BITS;
      if (hits != 0)
        return p + __builtin_ctzll(hits) / 8;
      p += 8;
    }
  }
  for (; p != end; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80)
      return p;
  }
  return end;
}

}  // namespace scanner::json
