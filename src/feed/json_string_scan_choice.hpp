#pragma once
// Choosing how the decoder scans string text, for the tests and the fuzzer
// that hold every way to the same inputs; the program always takes the
// widest way its CPU has.

#include "feed/json_string_scan.hpp"

namespace scanner::json {

// Whether this CPU can scan that way.
bool string_scan_supported(StringScan scan) noexcept;

// The same search by one given way (one the CPU lacks falls back to SSE2).
const char* find_string_special_by(StringScan scan, const char* p, const char* end) noexcept;

// Makes find_string_special scan beyond its first two blocks that way (a way
// the CPU lacks falls back to SSE2; without SSE2 the scan is a word at a time
// whatever the way). Returns the way used before. Not for use while another
// thread decodes.
StringScan use_string_scan(StringScan scan) noexcept;

}  // namespace scanner::json
