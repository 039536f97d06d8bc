#pragma once
// A JSON number as scanned from the text, and its conversions to the field
// types of the feed. The conversions of the usual short numbers are inline:
// they run for most values of every message.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace scanner::json {

struct Number {
  std::string_view text;          // the whole number as written
  std::uint64_t significand = 0;  // all its digits, when `short_form`
  std::int64_t exponent = 0;      // value = significand * 10^exponent, when `short_form`
  bool negative = false;
  bool is_integer = true;  // written without fraction or exponent
  bool short_form = true;  // at most 19 digits, so `significand` holds them all
};

// Integers written without fraction or exponent, in range; none otherwise.
std::optional<std::int64_t> to_int64(const Number& number) noexcept;
std::optional<std::uint32_t> to_uint32(const Number& number) noexcept;

// The nearest double, correctly rounded. None when the value is beyond the
// double range: an infinity must never reach the records. Values too small to
// represent become zero of the number's sign.
std::optional<double> to_double(const Number& number) noexcept;

namespace number_detail {

// Powers of ten that a double holds exactly.
inline constexpr std::array<double, 23> EXACT_POWERS_OF_TEN = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

std::optional<double> to_double_slow(const Number& number) noexcept;

}  // namespace number_detail

inline std::optional<std::int64_t> to_int64(const Number& number) noexcept {
  // Twenty digits or more, with no leading zero, is beyond the range anyway.
  if (!number.is_integer || !number.short_form)
    return std::nullopt;
  constexpr auto max_positive =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (number.negative) {
    if (number.significand > max_positive + 1)
      return std::nullopt;
    return static_cast<std::int64_t>(0 - number.significand);
  }
  if (number.significand > max_positive)
    return std::nullopt;
  return static_cast<std::int64_t>(number.significand);
}

inline std::optional<std::uint32_t> to_uint32(const Number& number) noexcept {
  if (!number.is_integer || !number.short_form)
    return std::nullopt;
  if (number.negative && number.significand != 0)
    return std::nullopt;
  if (number.significand > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  return static_cast<std::uint32_t>(number.significand);
}

inline std::optional<double> to_double(const Number& number) noexcept {
  // Clinger's fast path: both operands are exact doubles, so the one
  // rounding of the product or quotient is the correct one.
  constexpr std::uint64_t max_exact_significand = std::uint64_t{1} << 53;
  if (number.short_form && number.significand <= max_exact_significand && number.exponent >= -22 &&
      number.exponent <= 22) {
    double value = static_cast<double>(number.significand);
    value = number.exponent < 0 ? value / number_detail::EXACT_POWERS_OF_TEN[-number.exponent]
                                : value * number_detail::EXACT_POWERS_OF_TEN[number.exponent];
    return number.negative ? -value : value;
  }
  return number_detail::to_double_slow(number);
}

}  // namespace scanner::json
