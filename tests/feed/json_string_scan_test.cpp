#include "feed/json_string_scan_choice.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace scanner::json {
namespace {

std::vector<StringScan> supported_scans() {
  std::vector<StringScan> scans;
  for (const StringScan scan : {StringScan::Words, StringScan::Sse2, StringScan::Avx2}) {
    if (string_scan_supported(scan))
      scans.push_back(scan);
  }
  return scans;
}

// Every way, and the inline scan with each way behind its first blocks, must
// find the first special byte wherever it falls around the 8-, 16- and
// 32-byte steps, with plain text before it and more special bytes after it.
TEST(StringScan, FindsTheFirstSpecialByteAtEveryPositionByEveryWay) {
  const std::string specials = std::string("\"\\") + '\0' + "\x01\x1F\x80\xC3\xFF";
  for (const StringScan scan : supported_scans()) {
    SCOPED_TRACE(static_cast<int>(scan));
    const StringScan before = use_string_scan(scan);
    for (std::size_t length = 0; length <= 70; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        for (const char special : specials) {
          std::string text(length, 'a');
          // Bytes just outside the plain set must not count.
          for (std::size_t i = 0; i < length; ++i)
            text[i] = "a \x7F!#[]~"[i % 8];
          if (at < length) {
            text[at] = special;
            for (std::size_t i = at + 1; i < length; i += 3)
              text[i] = '"';
          }
          const char* begin = text.data();
          const char* end = begin + length;
          ASSERT_EQ(find_string_special_by(scan, begin, end) - begin, static_cast<long>(at))
              << "length " << length << ", special " << int(special);
          ASSERT_EQ(find_string_special(begin, end) - begin, static_cast<long>(at))
              << "length " << length << ", special " << int(special);
        }
      }
    }
    use_string_scan(before);
  }
}

// SSE2 is part of x86-64; AVX2 only where the CPU says so.
TEST(StringScan, SupportFollowsTheCpu) {
#if defined(__x86_64__)
  EXPECT_TRUE(string_scan_supported(StringScan::Sse2));
  EXPECT_EQ(string_scan_supported(StringScan::Avx2), __builtin_cpu_supports("avx2") != 0);
#endif
  EXPECT_TRUE(string_scan_supported(StringScan::Words));
}

}  // namespace
}  // namespace scanner::json
