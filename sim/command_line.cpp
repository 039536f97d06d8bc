/*
 * Gives the CLI11 parser its look and its checks: a help formatter, version and help flags, an
 * error message, validators for option values and notes for their descriptions. The validators run
 * during the parse and return an empty string to accept a value or a message to refuse it. What
 * the user typed is escaped before it goes into an error.
 */
#include "sim/command_line.hpp"

#include <boost/asio/ip/address.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "common/version.hpp"
#include "sim/error_text.hpp"
#include "sim/recording/escape_controls.hpp"

namespace scanner::sim {

namespace {

// Each option as NAME VALUE, flags as NAME alone: no types, defaults or
// dependencies, which the descriptions say in words.
class PlainHelp final : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* option) const override {
    // A type size of 0 marks a flag, which takes no value to name.
    if (!option->nonpositional() || option->get_type_size() == 0)
      return {};
    return " " + option->get_type_name();
  }
};

std::string grouped(std::uint64_t value) {
  std::string digits = std::to_string(value);
  // Working from the right keeps the remaining positions valid: 1234567 becomes 1234,567, then
  // 1,234,567.
  for (auto at = digits.size(); at > 3; at -= 3)
    digits.insert(at - 3, ",");
  return digits;
}

// 1,000,000; a fraction as it is written.
std::string grouped(double value) {
  // The bound keeps the cast within 64 bits, whose largest value is about 1.8e19; a NaN fails the
  // comparisons and is printed by `%g`.
  if (value >= 0 && value < 1e19 && value == std::floor(value))
    return grouped(static_cast<std::uint64_t>(value));
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

void use_house_style(CLI::App& app) {
  app.formatter(std::make_shared<PlainHelp>());
  app.set_version_flag("-V,--version", std::string(PROGRAM_NAME) + " " + std::string(VERSION_TEXT),
                       "Print the version and exit");
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.failure_message([](const CLI::App*, const CLI::Error& error) {
    return std::string(ERROR_PREFIX) + replay::escape_controls(error.what()) + "\nRun '" +
           std::string(PROGRAM_NAME) + " --help' for more information.\n";
  });
}

CLI::Validator whole_number_from(std::uint64_t low, std::uint64_t high) {
  return CLI::Validator(
      [low, high](const std::string& text) -> std::string {
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // Requiring the parse to end at the last character refuses `12x`; from_chars itself
        // refuses a leading space, a sign and a number too large.
        if (!text.empty() && error == std::errc{} && end == text.data() + text.size() &&
            value >= low && value <= high)
          return {};
        return replay::escape_controls(text) + " is not a whole number from " + grouped(low) +
               " to " + grouped(high);
      },
      "");
}

CLI::Validator number_from(double low, double high) {
  return CLI::Validator(
      [low, high](const std::string& text) -> std::string {
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars also reads `inf` and `nan`, which the finite test refuses.
        if (!text.empty() && error == std::errc{} && end == text.data() + text.size() &&
            std::isfinite(value) && value >= low && value <= high)
          return {};
        return replay::escape_controls(text) + " is not a number from " + grouped(low) + " to " +
               grouped(high);
      },
      "");
}

CLI::Validator ip_address() {
  return CLI::Validator(
      [](const std::string& text) -> std::string {
        boost::system::error_code error;
        // The overload with an error code reports bad text instead of throwing.
        boost::asio::ip::make_address(text, error);
        return error ? replay::escape_controls(text) + " is not an IPv4 or IPv6 address"
                     : std::string();
      },
      "");
}

std::string range_note(double low, double high, const std::string& default_text) {
  return "(" + grouped(low) + " to " + grouped(high) + "; default " + default_text + ")";
}

std::string default_note(const std::string& default_text) {
  return "(default " + default_text + ")";
}

int report_error(const std::string& what, int status) {
  std::cerr << ERROR_PREFIX << replay::escape_controls(what) << '\n';
  return status;
}

}  // namespace scanner::sim
