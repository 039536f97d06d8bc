#include "feed/json_number.hpp"

#include <charconv>
#include <system_error>

namespace scanner::json::number_detail {

namespace {

// Decimal order of magnitude of a number whose digits are not all zero:
// 0 for [1, 10), -1 for [0.1, 1). Only its sign matters here, and the
// exponent saturates long before that could be wrong.
std::int64_t decimal_magnitude(std::string_view text) noexcept {
  std::int64_t magnitude = -1;  // before the first digit
  bool before_point = true;
  bool significant = false;
  std::size_t i = text.starts_with('-') ? 1 : 0;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    const char c = text[i];
    if (c == '.') {
      before_point = false;
    } else if (before_point && (significant || c != '0')) {
      significant = true;
      ++magnitude;
    } else if (!before_point && !significant) {
      if (c != '0')
        significant = true;
      --magnitude;
    }
  }
  std::int64_t exponent = 0;
  if (i < text.size()) {
    ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
      ++i;
    for (; i < text.size(); ++i) {
      if (exponent < 1'000'000'000)
        exponent = exponent * 10 + (text[i] - '0');
    }
    if (negative)
      exponent = -exponent;
  }
  return magnitude + exponent;
}

}  // namespace

bool to_double_slow(std::string_view text, double& out) noexcept {
  double value = 0.0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (error == std::errc::result_out_of_range) {
    if (decimal_magnitude(text) > 0)
      return false;
    out = text.starts_with('-') ? -0.0 : 0.0;
    return true;
  }
  if (error != std::errc{} || stop != end)
    return false;
  out = value;
  return true;
}

}  // namespace scanner::json::number_detail
