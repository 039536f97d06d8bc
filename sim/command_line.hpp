#pragma once
// The simulator's command line in the manner of well-liked tools: help that
// names each value and says its range in words, checks that refuse a bad
// value before anything uses it, and one style of error.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

namespace scanner::sim {

inline constexpr int USAGE_ERROR = 2;    // the command line was wrong
inline constexpr int RUNTIME_ERROR = 1;  // a file, an address or a peer failed

// Help without the parser's type notation, the version flag, and errors as
// "scanner-sim: error: ..."; subcommands added afterwards inherit them.
void use_house_style(CLI::App& app);

// Checks that a value is a whole number, or a finite number, from `low` to
// `high`, with a message that says what is allowed.
CLI::Validator whole_number_from(std::uint64_t low, std::uint64_t high);
CLI::Validator number_from(double low, double high);
// Checks that a value is an IPv4 or IPv6 address.
CLI::Validator ip_address();

// "(1 to 1,000,000; default 5000)": the range and default for an option's help.
std::string range_note(double low, double high, const std::string& default_text);
// "(default 1)".
std::string default_note(const std::string& default_text);

// Prints "scanner-sim: error: " and `what` on standard error; returns `status`.
int report_error(const std::string& what, int status);

}  // namespace scanner::sim
