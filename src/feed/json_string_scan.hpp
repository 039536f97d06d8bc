#pragma once
// Finding where a JSON string's plain text ends: most strings of the feed
// are short runs of ASCII that one or two blocks of bytes hold whole.
//
// The first 32 bytes are scanned inline with SSE2, which every x86-64 has;
// the rest of a longer text goes to the widest scan the CPU offers (AVX2,
// 32 bytes a step, where present), chosen once at run time. Other
// architectures scan a word at a time.

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define SCANNER_JSON_SCAN_SSE2 1
#endif

namespace scanner::json {

// The ways of scanning string text, narrowest first.
enum class StringScan { Words, Sse2, Avx2 };

namespace string_scan_detail {

// Where string text leaves the fast path: the closing quote, an escape, a
// control character (invalid in JSON strings) or a byte of a multi-byte
// UTF-8 character (to be validated).
[[gnu::always_inline]] inline bool is_special(unsigned char byte) noexcept {
  return byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80;
}

[[gnu::always_inline]] inline const char* find_in_words(const char* p, const char* end) noexcept {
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
    if (is_special(static_cast<unsigned char>(*p)))
      return p;
  }
  return end;
}

#if defined(SCANNER_JSON_SCAN_SSE2)

// One 16-byte block: a mask with bit i set when byte i is special.
[[gnu::always_inline]] inline unsigned special_bytes_of_block(const char* p) noexcept {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // A signed compare flags both the control characters and every byte
  // from 0x80 up (negative as signed) in one step.
  const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                                    _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))),
                                       _mm_cmplt_epi8(block, _mm_set1_epi8(0x20)));
  return static_cast<unsigned>(_mm_movemask_epi8(special));
}

[[gnu::always_inline]] inline const char* find_with_sse2(const char* p, const char* end) noexcept {
  while (end - p >= 16) {
    if (const unsigned hits = special_bytes_of_block(p); hits != 0)
      return p + __builtin_ctz(hits);
    p += 16;
  }
  return find_in_words(p, end);
}

using FindSpecial = const char* (*)(const char*, const char*) noexcept;

// The scan for text beyond the first two blocks, set on first use.
extern std::atomic<FindSpecial> find_rest;

// The scan for text beyond the first blocks by that way (one the CPU lacks
// falls back to SSE2), and the widest way this CPU has.
FindSpecial find_rest_by(StringScan scan) noexcept;
StringScan widest_supported() noexcept;

#endif

// Whether this CPU can scan that way.
bool cpu_supports(StringScan scan) noexcept;

}  // namespace string_scan_detail

// The first special byte in [p, end), or `end`.
[[gnu::always_inline]] inline const char* find_string_special(const char* p,
                                                              const char* end) noexcept {
#if defined(SCANNER_JSON_SCAN_SSE2)
  // Two blocks inline cover the feed's names and sectors without a call.
  for (int block = 0; block < 2 && end - p >= 16; ++block) {
    if (const unsigned hits = string_scan_detail::special_bytes_of_block(p); hits != 0)
      return p + __builtin_ctz(hits);
    p += 16;
  }
  return string_scan_detail::find_rest.load(std::memory_order_relaxed)(p, end);
#else
  return string_scan_detail::find_in_words(p, end);
#endif
}

}  // namespace scanner::json
