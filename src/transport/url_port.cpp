/*
 * Parses a port in fixed steps, each with its own error: empty text, optional sign, digits, range,
 * then zero. Leading zeros are accepted, so "0080" gives 80.
 */
#include "transport/url_port.hpp"

#include <algorithm>
#include <charconv>

namespace scanner {

Expected<std::uint16_t, PortError> parse_port(std::string_view text, PortSyntax syntax) {
  if (text.empty())
    return Unexpected{PortError::Empty};
  const std::string_view digits =
      syntax.leading_plus && text.starts_with('+') ? text.substr(1) : text;
  // A lone "+" leaves no digits and ends here as InvalidDigit, not Empty.
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
    return Unexpected{PortError::InvalidDigit};
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // Must come before the zero test: from_chars leaves port at 0 when the number doesn't fit, so
  // "70000" would otherwise pass for port 0.
  if (error == std::errc::result_out_of_range)
    return Unexpected{PortError::TooLarge};
  if (port == 0 && !syntax.zero)
    return Unexpected{PortError::Zero};
  return port;
}

std::string_view port_error_text(PortError error) {
  switch (error) {
    case PortError::Empty:
      return "cannot parse integer from empty string";
    case PortError::InvalidDigit:
      return "invalid digit found in string";
    case PortError::TooLarge:
      return "number too large to fit in target type";
    case PortError::Zero:
      return "port 0 cannot be connected to";
  }
  return "invalid port";
}

}  // namespace scanner
