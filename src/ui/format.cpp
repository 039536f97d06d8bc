#include "ui/format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "common/utf8.hpp"

namespace scanner {

namespace {

// The room to_chars needs for the largest double in fixed notation.
constexpr std::size_t FIXED_DIGITS_ROOM = 400;

// Most of the table's numbers: magnitudes below 2^40 once scaled by their
// decimals. The scaled double is then within 2^-13 of the exact product, so
// unless it lies within a thousandth of a tie it rounds to the same integer
// as the exact value would: the digits to_chars gives, without its long way.
// Returns false, having written nothing, for any other value.
bool append_fixed_short(CellText& out, double value, int decimals) {
  constexpr std::array<double, 5> SCALES{1, 10, 100, 1'000, 10'000};
  constexpr double LARGEST_SCALED = 1ULL << 40;
  constexpr double TIE_MARGIN = 1e-3;
  if (decimals < 0 || decimals >= static_cast<int>(SCALES.size()))
    return false;
  const double scaled = std::fabs(value) * SCALES[static_cast<std::size_t>(decimals)];
  if (!(scaled < LARGEST_SCALED))
    return false;  // too large, infinite or not a number
  const double whole = std::floor(scaled);
  if (std::fabs(scaled - whole - 0.5) < TIE_MARGIN)
    return false;
  auto units = static_cast<std::uint64_t>(scaled - whole < 0.5 ? whole : whole + 1);

  // The digits from the right: decimals, the point, the integer part.
  std::array<char, 24> text;
  std::size_t start = text.size();
  for (int i = 0; i < decimals; ++i, units /= 10)
    text[--start] = static_cast<char>('0' + units % 10);
  if (decimals > 0)
    text[--start] = '.';
  do {
    text[--start] = static_cast<char>('0' + units % 10);
    units /= 10;
  } while (units != 0);
  if (value < 0)
    text[--start] = '-';  // kept when the value rounds to zero, as to_chars does
  out.append({text.data() + start, text.size() - start});
  return true;
}

// Appends `value` with `decimals` digits after the point. A negative zero
// prints as zero: "+-0.0%" or "$-0" would misreport an unchanged value.
void append_fixed(CellText& out, double value, int decimals) {
  if (value == 0)
    value = 0.0;
  if (append_fixed_short(out, value, decimals))
    return;
  std::array<char, FIXED_DIGITS_ROOM> digits;
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                          std::chars_format::fixed, decimals);
  if (error != std::errc{}) {
    out.append("?");
    return;
  }
  out.append({digits.data(), static_cast<std::size_t>(end - digits.data())});
}

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (char c : text)
    count += is_utf8_continuation(c) ? 0 : 1;
  return count;
}

}  // namespace

void CellText::append(std::string_view text) {
  const std::size_t taken = std::min(text.size(), CAPACITY - size_);
  std::memcpy(chars_.data() + size_, text.data(), taken);
  size_ += taken;
}

void CellText::append(std::size_t count, char c) {
  const std::size_t taken = std::min(count, CAPACITY - size_);
  std::memset(chars_.data() + size_, c, taken);
  size_ += taken;
}

void CellText::prepend(std::size_t count, char c) {
  count = std::min(count, CAPACITY);
  const std::size_t kept = std::min(size_, CAPACITY - count);
  std::memmove(chars_.data() + count, chars_.data(), kept);
  std::memset(chars_.data(), c, count);
  size_ = count + kept;
}

void append_price(CellText& out, double value) {
  if (value == 0) {
    out.append("-");
    return;
  }
  append_fixed(out, value, value < 1 ? 4 : 2);
}

void append_change(CellText& out, std::optional<double> value) {
  if (!value) {
    out.append("-");
    return;
  }
  if (*value >= 0)
    out.append("+");
  append_fixed(out, *value, 1);
  out.append("%");
}

void append_count(CellText& out, std::int64_t value) {
  if (value > 999'999) {
    append_fixed(out, static_cast<double>(value) / 1'000'000.0, 1);
    out.append("M");
  } else if (value > 999) {
    append_fixed(out, static_cast<double>(value) / 1'000.0, 0);
    out.append("K");
  } else {
    append_integer(out, value);
  }
}

void append_dollars(CellText& out, double value) {
  out.append("$");
  if (value >= 1'000'000) {
    append_fixed(out, value / 1'000'000.0, 1);
    out.append("M");
  } else if (value >= 1'000) {
    append_fixed(out, value / 1'000.0, 0);
    out.append("K");
  } else {
    append_fixed(out, value, 0);
  }
}

void append_ratio(CellText& out, std::optional<double> value) {
  if (!value) {
    out.append("-");
    return;
  }
  append_fixed(out, *value, 1);
  out.append("x");
}

namespace {

template <class Integer>
void append_digits(CellText& out, Integer value) {
  std::array<char, 24> digits;  // the longest 64-bit integer, sign included
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out.append({digits.data(), static_cast<std::size_t>(end - digits.data())});
}

}  // namespace

void append_integer(CellText& out, std::int64_t value) {
  append_digits(out, value);
}

void append_unsigned(CellText& out, std::uint64_t value) {
  append_digits(out, value);
}

void right_align(CellText& cell, std::size_t width) {
  const std::size_t length = character_count(cell.view());
  cell.prepend(1 + (length < width ? width - length : 0), ' ');
}

void append_symbol_cell(CellText& out, std::string_view sym) {
  constexpr std::size_t SYMBOL_WIDTH = 6;
  out.append(" ");
  out.append(sym);
  const std::size_t length = character_count(sym);
  if (length < SYMBOL_WIDTH)
    out.append(SYMBOL_WIDTH - length, ' ');
}

std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_utf8_continuation(text[i]))
      continue;
    if (seen == count)
      return text.substr(0, i);
    ++seen;
  }
  return text;
}

}  // namespace scanner
