/*
 * Checks the functions that turn market numbers and symbols into cell text. A table pins the
 * chosen forms: signs, units, decimals and padding. A second test compares the rounding with
 * std::to_chars over some 60,000 values and their negatives, because a number must be rounded from
 * the stored double and not from its decimal spelling. The last one takes the largest double
 * through the same functions and expects no digit to be lost.
 */
#include "ui/format.hpp"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui_lines.hpp"

namespace scanner {
namespace {

struct FormatCase {
  const char* name;
  std::function<std::string()> format;
  std::string expected;
};

std::string right_aligned(std::string_view text, std::size_t width) {
  CellText cell;
  cell.append(text);
  right_align(cell, width);
  return std::string(cell.view());
}

// One blank, then the symbol padded on the right to six characters; a seventh letter stays.
std::string symbol_cell(std::string_view sym) {
  CellText cell;
  append_symbol_cell(cell, sym);
  return std::string(cell.view());
}

TEST(Format, NumberTexts) {
  const std::optional<double> none;
  // Prices from 1 up get two decimals, lower ones four, negative ones included, and zero is a
  // dash. The double nearest to 2.675 lies just below it, hence 2.67. Units are chosen before
  // rounding: 999,999 is below a million, so it is divided by 1000, and 999.999 rounds to 1000K.
  // Negative counts take no unit. A change keeps its minus when it rounds to zero (-0.04 gives
  // -0.0%), but an exact negative zero gets a plus.
  const FormatCase cases[] = {
      {"price zero", [] { return format_price(0.0); }, "-"},
      {"price negative zero", [] { return format_price(-0.0); }, "-"},
      {"price below one", [] { return format_price(0.5); }, "0.5000"},
      {"price rounds four decimals", [] { return format_price(0.123456); }, "0.1235"},
      {"price negative", [] { return format_price(-3.0); }, "-3.0000"},
      {"price one", [] { return format_price(1.0); }, "1.00"},
      {"price two decimals", [] { return format_price(150.0); }, "150.00"},
      {"price large", [] { return format_price(10000.0); }, "10000.00"},
      {"price rounds stored double", [] { return format_price(2.675); }, "2.67"},
      {"change none", [=] { return format_change(none); }, "-"},
      {"change zero", [] { return format_change(0.0); }, "+0.0%"},
      {"change negative zero", [] { return format_change(-0.0); }, "+0.0%"},
      {"change positive", [] { return format_change(3.14159); }, "+3.1%"},
      {"change negative", [] { return format_change(-1.26); }, "-1.3%"},
      {"change tiny negative", [] { return format_change(-0.04); }, "-0.0%"},
      {"count plain", [] { return format_count(999); }, "999"},
      {"count negative", [] { return format_count(-5000); }, "-5000"},
      {"count thousand", [] { return format_count(1000); }, "1K"},
      {"count rounds to 1000K", [] { return format_count(999'999); }, "1000K"},
      {"count million", [] { return format_count(1'000'000); }, "1.0M"},
      {"count millions", [] { return format_count(2'500'000); }, "2.5M"},
      {"count largest", [] { return format_count(std::numeric_limits<std::int64_t>::max()); },
       "9223372036854.8M"},
      {"dollars plain", [] { return format_dollars(999.4); }, "$999"},
      {"dollars thousand", [] { return format_dollars(1000.0); }, "$1K"},
      {"dollars millions", [] { return format_dollars(12'340'000.0); }, "$12.3M"},
      {"dollars small", [] { return format_dollars(950.0); }, "$950"},
      {"dollars negative", [] { return format_dollars(-12.0); }, "$-12"},
      {"dollars negative zero", [] { return format_dollars(-0.0); }, "$0"},
      {"ratio none", [=] { return format_ratio(none); }, "-"},
      {"ratio rounds up", [] { return format_ratio(1.99); }, "2.0x"},
      {"ratio", [] { return format_ratio(2.0); }, "2.0x"},
      {"right aligned pads", [] { return right_aligned("1.0M", 7); }, "    1.0M"},
      {"right aligned keeps long text", [] { return right_aligned("10000.00", 7); }, " 10000.00"},
      {"right aligned counts characters", [] { return right_aligned("ÄB", 4); }, "   ÄB"},
      {"symbol cell pads", [] { return symbol_cell("AMD"); }, " AMD   "},
      {"symbol cell keeps long symbol", [] { return symbol_cell("ABCDEFG"); }, " ABCDEFG"},
      {"symbol cell counts characters", [] { return symbol_cell("ÄB"); }, " ÄB    "},
      {"first characters cuts scalars",
       [] { return std::string(first_characters("Ärzteverbände und mehr", 12)); }, "Ärzteverbänd"},
      {"first characters keeps short", [] { return std::string(first_characters("Tech", 12)); },
       "Tech"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.format(), c.expected);
  }
}

// The digits of a value correctly rounded from the stored double, the long
// way: what every formatted number must show.
std::string exact_fixed(double value, int decimals) {
  std::array<char, 400> digits;
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                 std::chars_format::fixed, decimals)
                       .ptr;
  return std::string(digits.data(), end);
}

// Numbers of every magnitude a feed sends, near ties included, against the
// long way: the usual numbers take a shorter one that must agree with it.
TEST(Format, DecimalsAreCorrectlyRoundedAtEveryMagnitude) {
  // Zero is not in the list because its price is a dash, not digits.
  std::vector<double> values = {0.5,     1.5,      2.5,     0.125,  0.375,           1.005, 2.675,
                                1.0005,  0.00005,  0.99995, 9.995,  99.995,          999.5, 1e-9,
                                0.04999, 0.050001, 1e12,    1.1e12, 1099511627775.6, 4.35};
  // The fixed seed gives the same values in each run. The type is unsigned, so the overflow in the
  // step below wraps and is well defined.
  std::uint64_t state = 12345;
  for (int i = 0; i < 20'000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Dropping 11 of the 64 bits leaves 53, which a double holds exactly; the quotient runs from 0
    // to just below 1.
    const double mantissa = static_cast<double>(state >> 11) / static_cast<double>(1ULL << 53);
    const int exponent = static_cast<int>((state >> 3) % 18) - 5;  // 1e-5 to 1e12
    values.push_back(mantissa * std::pow(10.0, exponent));
    // Values that sit on or just beside a tie at 1, 2 and 4 decimals.
    const double tie = std::round(mantissa * 1e6) / 1e6 + 0.00005;
    values.push_back(tie);
    // The nearest double towards zero, to catch a rounding that treats it like its neighbour.
    values.push_back(std::nextafter(tie, 0.0));
  }
  for (const double magnitude : values) {
    for (const double value : {magnitude, -magnitude}) {
      SCOPED_TRACE(exact_fixed(value, 20));
      EXPECT_EQ(format_price(value), exact_fixed(value, value < 1 ? 4 : 2));
      EXPECT_EQ(format_ratio(value), exact_fixed(value, 1) + "x");
      // The form without a unit applies below 1000 before rounding, so 999.5 gives $1000 and not
      // $1K.
      if (value >= 0 && value < 1000) {
        EXPECT_EQ(format_dollars(value), "$" + exact_fixed(value, 0));
      }
    }
  }
}

// The largest doubles print in full (over 300 digits) and stay whole when
// padded: the column cuts them, not the formatting.
TEST(Format, LargestValuesStayWhole) {
  constexpr double LARGEST = std::numeric_limits<double>::max();
  const std::string price = format_price(-LARGEST);
  EXPECT_EQ(price.size(), 315u);  // sign, 309 digits, point, 4 decimals (below 1)
  EXPECT_TRUE(price.starts_with("-17976931348623157"));
  EXPECT_TRUE(price.ends_with("368.0000"));
  EXPECT_EQ(right_aligned(price, 7), " " + price);

  const std::string dollars = format_dollars(LARGEST);
  EXPECT_TRUE(dollars.starts_with("$179769313486231"));
  EXPECT_TRUE(dollars.ends_with(".0M"));
  // Dollar sign, 303 digits (309 less six for the division by a million), .0 and M. The change
  // below has a sign, 309 digits, a point with one decimal, and the percent sign.
  EXPECT_EQ(dollars.size(), 1 + 303 + 2 + 1u);
  EXPECT_EQ(format_change(-LARGEST).size(), 1 + 309 + 2 + 1u);
}

}  // namespace
}  // namespace scanner
