/*
 * Lets a caller ask about, run or install one particular scan; an installed one goes into
 * find_rest, which find_string_special loads once its inline blocks find nothing.
 */
#include "feed/json_string_scan_choice.hpp"

namespace scanner::json {

bool string_scan_supported(StringScan scan) noexcept {
  return string_scan_detail::cpu_supports(scan);
}

const char* find_string_special_by(StringScan scan, const char* p, const char* end) noexcept {
#if defined(SCANNER_JSON_SCAN_SSE2)
  return string_scan_detail::find_rest_by(scan)(p, end);
#else
  (void)scan;
  return string_scan_detail::find_in_words(p, end);
#endif
}

StringScan use_string_scan(StringScan scan) noexcept {
#if defined(SCANNER_JSON_SCAN_SSE2)
  // Makes sure the first choice is made, so that it can be given back.
  static const StringScan chosen_first = string_scan_detail::widest_supported();
  // Holds the way last asked for, not its fallback: Avx2 requested on a CPU without it is still
  // returned as Avx2 by the next call.
  static StringScan in_use = chosen_first;
  const StringScan before = in_use;
  in_use = scan;
  string_scan_detail::find_rest.store(string_scan_detail::find_rest_by(scan),
                                      std::memory_order_relaxed);
  return before;
#else
  (void)scan;
  return StringScan::Words;
#endif
}

}  // namespace scanner::json
