#include "feed/json_string_scan.hpp"

// AVX2 is chosen at run time, so only where SSE2 is the baseline.
#if defined(SCANNER_JSON_SCAN_SSE2) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define SCANNER_JSON_SCAN_AVX2 1
#endif

namespace scanner::json {

namespace string_scan_detail {

namespace {

#if defined(SCANNER_JSON_SCAN_AVX2)

[[gnu::target("avx2")]] const char* find_with_avx2(const char* p, const char* end) noexcept {
  const __m256i quote = _mm256_set1_epi8('"');
  const __m256i backslash = _mm256_set1_epi8('\\');
  const __m256i space = _mm256_set1_epi8(0x20);
  while (end - p >= 32) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    // Signed, as in the 16-byte scan: control characters and bytes from 0x80 up.
    const __m256i special = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(block, quote), _mm256_cmpeq_epi8(block, backslash)),
        _mm256_cmpgt_epi8(space, block));
    const auto hits = static_cast<unsigned>(_mm256_movemask_epi8(special));
    if (hits != 0)
      return p + __builtin_ctz(hits);
    p += 32;
  }
  return find_with_sse2(p, end);
}

bool cpu_has_avx2() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

#endif

#if defined(SCANNER_JSON_SCAN_SSE2)

const char* find_rest_with_sse2(const char* p, const char* end) noexcept {
  return find_with_sse2(p, end);
}

#endif

}  // namespace

bool cpu_supports(StringScan scan) noexcept {
  switch (scan) {
    case StringScan::Words:
      return true;
    case StringScan::Sse2:
#if defined(SCANNER_JSON_SCAN_SSE2)
      return true;
#else
      return false;
#endif
    case StringScan::Avx2:
#if defined(SCANNER_JSON_SCAN_AVX2)
      return cpu_has_avx2();
#else
      return false;
#endif
  }
  return false;
}

#if defined(SCANNER_JSON_SCAN_SSE2)

FindSpecial find_rest_by(StringScan scan) noexcept {
  switch (scan) {
    case StringScan::Words:
      return [](const char* p, const char* end) noexcept { return find_in_words(p, end); };
    case StringScan::Sse2:
      return &find_rest_with_sse2;
    case StringScan::Avx2:
#if defined(SCANNER_JSON_SCAN_AVX2)
      if (cpu_has_avx2())
        return &find_with_avx2;
#endif
      break;
  }
  return &find_rest_with_sse2;
}

StringScan widest_supported() noexcept {
  return cpu_supports(StringScan::Avx2) ? StringScan::Avx2 : StringScan::Sse2;
}

namespace {

// The first call chooses, so that the choice is made before any decoding
// whatever the order in which static objects are built.
const char* choose_and_find(const char* p, const char* end) noexcept {
  const FindSpecial chosen = find_rest_by(widest_supported());
  find_rest.store(chosen, std::memory_order_relaxed);
  return chosen(p, end);
}

}  // namespace

constinit std::atomic<FindSpecial> find_rest{&choose_and_find};

#endif

}  // namespace string_scan_detail

}  // namespace scanner::json
