#include "ui/format.hpp"

#include <array>
#include <charconv>
#include <system_error>

#include "common/utf8.hpp"

namespace scanner {

namespace {

// `value` with `decimals` digits after the point. A negative zero prints as
// zero: "+-0.0%" or "$-0" would misreport an unchanged value.
std::string fixed(double value, int decimals) {
  if (value == 0)
    value = 0.0;
  std::array<char, 400> digits;  // room for the largest double in fixed notation
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                          std::chars_format::fixed, decimals);
  if (error != std::errc{})
    return "?";
  return std::string(digits.data(), end);
}

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (char c : text)
    count += is_utf8_continuation(c) ? 0 : 1;
  return count;
}

}  // namespace

std::string format_price(double value) {
  if (value == 0)
    return "-";
  return fixed(value, value < 1 ? 4 : 2);
}

std::string format_change(std::optional<double> value) {
  if (!value)
    return "-";
  const std::string digits = fixed(*value, 1);
  return *value >= 0 ? "+" + digits + "%" : digits + "%";
}

std::string format_count(std::int64_t value) {
  if (value > 999'999)
    return fixed(static_cast<double>(value) / 1'000'000.0, 1) + "M";
  if (value > 999)
    return fixed(static_cast<double>(value) / 1'000.0, 0) + "K";
  return std::to_string(value);
}

std::string format_dollars(double value) {
  if (value >= 1'000'000)
    return "$" + fixed(value / 1'000'000.0, 1) + "M";
  if (value >= 1'000)
    return "$" + fixed(value / 1'000.0, 0) + "K";
  return "$" + fixed(value, 0);
}

std::string format_ratio(std::optional<double> value) {
  if (!value)
    return "-";
  return fixed(*value, 1) + "x";
}

std::string right_aligned_cell(std::string_view text, std::size_t width) {
  const std::size_t length = character_count(text);
  std::string cell(1 + (length < width ? width - length : 0), ' ');
  cell += text;
  return cell;
}

std::string symbol_cell(std::string_view sym) {
  constexpr std::size_t symbol_width = 6;
  std::string cell = " ";
  cell += sym;
  const std::size_t length = character_count(sym);
  if (length < symbol_width)
    cell.append(symbol_width - length, ' ');
  return cell;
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
