#pragma once
// Runs of decimal digits, read eight at a time where the text allows: the
// volumes, prices and values of the feed are mostly short digit runs, and
// the long ones (market values, dollar volumes) profit from the wide steps.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace scanner::json::digits {

inline bool is_digit(char c) noexcept {
  return static_cast<unsigned char>(c - '0') < 10;
}

// The value of eight ASCII digits loaded little-endian (first digit lowest).
[[gnu::always_inline]] inline std::uint64_t eight_digits_value(std::uint64_t word) noexcept {
  word = ((word & 0x0F0F0F0F0F0F0F0FULL) * 2561) >> 8;
  word = ((word & 0x00FF00FF00FF00FFULL) * 6553601) >> 16;
  return ((word & 0x0000FFFF0000FFFFULL) * 42949672960001ULL) >> 32;
}

// Flags with a nonzero byte every byte of `word` that is not an ASCII digit.
// Only the lowest flag is reliable (a carry out of a byte >= 0xFA may spill
// into the next), and only the lowest is needed: it ends the digit run.
[[gnu::always_inline]] inline std::uint64_t non_digit_bytes(std::uint64_t word) noexcept {
  return ((word & 0xF0F0F0F0F0F0F0F0ULL) |
          (((word + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) >> 4)) ^
         0x3333333333333333ULL;
}

inline constexpr std::uint64_t POWERS_OF_TEN[9] = {
    1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000};

// Appends the run of digits at `p` to `value` (wrapping harmlessly when
// there are more than 19; callers count the digits) and returns its end.
// Runs of varying length are read without a branch per digit: the length
// comes from the first non-digit byte of an eight-byte word, and the digits
// are shifted to its top so that the bytes below count as leading zeros.
[[gnu::always_inline]] inline const char* take(const char* p, const char* end,
                                               std::uint64_t& value) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      const auto count = static_cast<unsigned>(std::countr_zero(non_digit_bytes(word))) / 8;
      if (count == 8) {
        value = value * 100'000'000 + eight_digits_value(word);
        p += 8;
        continue;
      }
      const std::uint64_t top_aligned = count == 0 ? 0 : word << (64 - 8 * count);
      value = value * POWERS_OF_TEN[count] + eight_digits_value(top_aligned);
      return p + count;
    }
  }
  for (; p != end && is_digit(*p); ++p)
    value = value * 10 + static_cast<unsigned>(*p - '0');
  return p;
}

// The digits of a number written "123" or "12.34" whose digits and point all
// stand in the eight bytes at `p`, the usual shape of the feed's prices and
// counts: read with one load and one conversion, the point squeezed out of
// the word. Returns the end of the digits, or nullptr when the number has
// another shape or the text is too short, for the general reader to take.
// `fraction_digits` is -1 without a point and 0 for a point with no digit
// after it (malformed, for the caller to reject).
// When the number is longer, the first eight digits may already stand in
// `digits` (`taken` says how many), for the general reader to go on from.
struct ShortDecimal {
  std::uint64_t digits = 0;  // all digits, the point left out
  std::ptrdiff_t integer_digits = 0;
  std::ptrdiff_t fraction_digits = -1;
  std::ptrdiff_t taken = 0;
};

[[gnu::always_inline]] inline const char* take_short_decimal(const char* p, const char* end,
                                                             ShortDecimal& out) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    if (end - p < 8)
      return nullptr;
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const std::uint64_t flags = non_digit_bytes(word);
    const auto integer_digits = static_cast<unsigned>(std::countr_zero(flags)) / 8;
    if (integer_digits == 8) {
      // Eight digits and more (market values, share counts): the word is
      // converted here rather than loaded and checked again.
      out.digits = eight_digits_value(word);
      out.taken = 8;
      return nullptr;
    }
    const auto stop = static_cast<char>(word >> (8 * integer_digits));
    if (stop != '.') {
      out.digits = integer_digits == 0 ? 0 : eight_digits_value(word << (64 - 8 * integer_digits));
      out.integer_digits = integer_digits;
      out.fraction_digits = -1;
      return p + integer_digits;
    }
    if (integer_digits == 7)
      return nullptr;
    // The fraction ends at the next flag above the point's (exact: no byte
    // below it is large enough to carry into it), so the end does not wait
    // for the point to be squeezed out.
    const auto fraction_digits =
        static_cast<unsigned>(std::countr_zero(flags >> (8 * integer_digits + 8))) / 8;
    const unsigned all_digits = integer_digits + fraction_digits;
    if (all_digits >= 7)
      return nullptr;
    // Moves the bytes after the point down over it, for one conversion.
    const std::uint64_t below_point = (std::uint64_t{1} << (8 * integer_digits)) - 1;
    const std::uint64_t squeezed = (word & below_point) | ((word >> 8) & ~below_point);
    out.digits = eight_digits_value(squeezed << (64 - 8 * all_digits));
    out.integer_digits = integer_digits;
    out.fraction_digits = fraction_digits;
    return p + all_digits + 1;
  } else {
    return nullptr;
  }
}

}  // namespace scanner::json::digits
