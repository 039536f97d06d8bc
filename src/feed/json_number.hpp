#pragma once
// A JSON number as scanned from the text, and its conversions to the field
// types of the feed. The conversions of the usual short numbers are inline:
// they run for most values of every message.

#include <array>
#include <cstdint>
#include <limits>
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

// The conversions write `out` and return true, or return false and leave it.
// They return plain flags rather than optionals: they run for nearly every
// value, and a flag stays in a register where an optional went through memory.

// Integers written without fraction or exponent, in range.
bool to_int64(const Number& number, std::int64_t& out) noexcept;
bool to_uint32(const Number& number, std::uint32_t& out) noexcept;

// The nearest double, correctly rounded. False when the value is beyond the
// double range: an infinity must never reach the records. Values too small to
// represent become zero of the number's sign.
bool to_double(const Number& number, double& out) noexcept;

namespace number_detail {

// Powers of ten that a double holds exactly.
inline constexpr std::array<double, 23> EXACT_POWERS_OF_TEN = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Takes the text alone, so that the caller's Number can live in registers.
bool to_double_slow(std::string_view text, double& out) noexcept;

}  // namespace number_detail

inline bool to_int64(const Number& number, std::int64_t& out) noexcept {
  // Twenty digits or more, with no leading zero, is beyond the range anyway.
  if (!number.is_integer || !number.short_form)
    return false;
  constexpr auto max_positive =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (number.significand > max_positive + (number.negative ? 1 : 0))
    return false;
  out = static_cast<std::int64_t>(number.negative ? 0 - number.significand : number.significand);
  return true;
}

inline bool to_uint32(const Number& number, std::uint32_t& out) noexcept {
  if (!number.is_integer || !number.short_form)
    return false;
  if (number.negative && number.significand != 0)
    return false;
  if (number.significand > std::numeric_limits<std::uint32_t>::max())
    return false;
  out = static_cast<std::uint32_t>(number.significand);
  return true;
}

[[gnu::always_inline]] inline bool to_double(const Number& number, double& out) noexcept {
  // Clinger's fast path: both operands are exact doubles, so the one
  // rounding of the product or quotient is the correct one.
  constexpr std::uint64_t max_exact_significand = std::uint64_t{1} << 53;
  if (number.short_form && number.significand <= max_exact_significand && number.exponent >= -22 &&
      number.exponent <= 22) {
    double value = static_cast<double>(number.significand);
    value = number.exponent < 0 ? value / number_detail::EXACT_POWERS_OF_TEN[-number.exponent]
                                : value * number_detail::EXACT_POWERS_OF_TEN[number.exponent];
    out = number.negative ? -value : value;
    return true;
  }
  return number_detail::to_double_slow(number.text, out);
}

}  // namespace scanner::json
