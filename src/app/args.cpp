/*
 * Turns the command line into Args, or into an exit status with the text to print. parse_args
 * drops the program name and calls read_args, which checks the encoding, has separate_values bring
 * options into one shape, and then runs the CLI11 parser. Only parse_args prints; the steps below
 * it return their output as a CommandLineExit. hide_api_key overwrites argv itself, so it must run
 * after parse_args, which would otherwise read the masked key.
 */
#include "app/args.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <charconv>
#include <iostream>
#include <sstream>
#include <vector>

#include "common/utf8.hpp"
#include "common/version.hpp"

namespace scanner {
namespace {

constexpr std::string_view COMMAND_NAME = "scanner-tui";
constexpr std::string_view ABOUT = "Terminal UI for Quorvalin market scanner";
constexpr std::string_view HELP_HINT = "Run with --help for more information.";
constexpr int USAGE_ERROR_STATUS = 2;

// The table steers both separate_values and hide_api_key, so an option with a value that is added
// to the parser in read_args must be added here too.
struct ValueOption {
  std::string_view name;
  std::string_view value_name;
};

// Every option that takes a value, as typed on the command line.
constexpr std::array VALUE_OPTIONS{
    ValueOption{"--url", "URL"},           ValueOption{"--max-rows", "MAX_ROWS"},
    ValueOption{"--protocol", "PROTOCOL"}, ValueOption{"--quic-url", "QUIC_URL"},
    ValueOption{"--api-key", "API_KEY"},
};

// Matches the whole name; flags such as --help and joined forms such as "--url=x" give nullptr.
const ValueOption* find_value_option(std::string_view name) {
  const auto* found = std::ranges::find(VALUE_OPTIONS, name, &ValueOption::name);
  return found == VALUE_OPTIONS.end() ? nullptr : found;
}

// A lone "-" is not an option and can be a value; "--" counts as one, so it is never taken as a
// separate value.
bool looks_like_option(std::string_view argument) {
  return argument.size() > 1 && argument.front() == '-';
}

CommandLineExit usage_error(std::string_view message) {
  return {.status = USAGE_ERROR_STATUS,
          .out = {},
          .err = std::string(message) + "\n" + std::string(HELP_HINT) + "\n"};
}

// Rewrites every option value as its own argument after the option name, so
// that the parser sees one shape only. The parser on its own would take an
// empty "--api-key=" as a request for the next argument, and would take a
// following option ("--api-key --url=x") as the value.
Expected<std::vector<std::string>, CommandLineExit> separate_values(
    std::span<const std::string_view> arguments) {
  std::vector<std::string> tokens;
  tokens.reserve(arguments.size() + 1);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Copied with all that follows, untouched, so operands that resemble options are not
    // rewritten.
    if (argument == "--") {
      tokens.insert(tokens.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i),
                    arguments.end());
      break;
    }
    const auto equals = argument.find('=');
    if (argument.starts_with("--") && equals != std::string_view::npos &&
        find_value_option(argument.substr(0, equals)) != nullptr) {
      tokens.emplace_back(argument.substr(0, equals));
      tokens.emplace_back(argument.substr(equals + 1));
      continue;
    }
    if (const auto* option = find_value_option(argument)) {
      if (i + 1 == arguments.size() || looks_like_option(arguments[i + 1])) {
        return Unexpected{usage_error(std::string(option->name) + ": 1 required " +
                                      std::string(option->value_name) + " missing")};
      }
      tokens.emplace_back(argument);
      // Takes the value along with the name, so the loop does not examine it as an option.
      tokens.emplace_back(arguments[++i]);
      continue;
    }
    tokens.emplace_back(argument);
  }
  return tokens;
}

}  // namespace

void hide_api_key(int argc, char* argv[]) {
  constexpr std::string_view OPTION = "--api-key";
  // Writes over the process's own argument memory and keeps the length, so the terminator stays in
  // place.
  const auto overwrite = [](char* value) {
    for (; *value != '\0'; ++value) {
      *value = 'x';
    }
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") {
      return;  // everything after it is an operand, never a key
    }
    if (argument == OPTION && i + 1 < argc) {
      overwrite(argv[++i]);
    } else if (argument.starts_with(OPTION) && argument.size() > OPTION.size() &&
               argument[OPTION.size()] == '=') {
      overwrite(argv[i] + OPTION.size() + 1);
    } else if (find_value_option(argument) != nullptr) {
      ++i;  // another option's value, which may look like "--api-key"
    }
  }
}

Expected<std::uint64_t, std::string> parse_max_rows(std::string_view text) {
  // from_chars accepts no plus sign, so one is dropped here; "++5" then fails the digit check.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return Unexpected{std::string("cannot parse integer from empty string")};
  }
  // Runs before the conversion so that "-1" and a long number with a stray letter are both
  // reported as invalid digits, not as a range error.
  if (!std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
    return Unexpected{std::string("invalid digit found in string")};
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The largest value accepted is 18446744073709551615; one more ends here.
  if (error == std::errc::result_out_of_range) {
    return Unexpected{std::string("number too large to fit in target type")};
  }
  if (error != std::errc{} || end != text.data() + text.size()) {
    return Unexpected{std::string("invalid digit found in string")};
  }
  return value;
}

Expected<Args, CommandLineExit> read_args(std::span<const std::string_view> arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // The message names the argument by position, counted from 1 after the program name, and
    // leaves out its bytes, which may not be printable.
    if (!is_valid_utf8(arguments[i])) {
      return Unexpected{usage_error("Argument " + std::to_string(i + 1) + " is not valid UTF-8")};
    }
  }
  auto tokens = separate_values(arguments);
  if (!tokens) {
    return Unexpected{std::move(tokens).error()};
  }

  Args args;
  // Kept as text so that parse_max_rows, not the parser's own number conversion, sets the rules
  // and the error wording; the default shown in the help comes from it too.
  std::string max_rows_text = std::to_string(DEFAULT_MAX_ROWS);
  std::string api_key;

  CLI::App app{std::string(ABOUT), std::string(COMMAND_NAME)};
  app.set_version_flag("-V,--version", std::string(COMMAND_NAME) + " " + std::string(VERSION_TEXT));
  app.add_option("--url", args.url, "WebSocket URL (quorvalin-api or direct market-scanner)")
      ->type_name("URL")
      ->capture_default_str();
  app.add_option("--max-rows", max_rows_text)
      ->type_name("MAX_ROWS")
      ->capture_default_str()
      ->check(CLI::Validator(
          [](const std::string& text) {
            // For the parser an empty string means the value is accepted, and any other text is
            // the error.
            auto rows = parse_max_rows(text);
            return rows ? std::string() : rows.error();
          },
          ""));
  app.add_option("--protocol", args.protocol, R"(Transport protocol: "ws" or "quic")")
      ->type_name("PROTOCOL")
      ->capture_default_str();
  app.add_option("--quic-url", args.quic_url, "QUIC endpoint URL")
      ->type_name("QUIC_URL")
      ->capture_default_str();
  auto* api_key_option =
      app.add_option("--api-key", api_key, "API key for quorvalin-api authentication")
          ->type_name("API_KEY");

  // The parser takes its arguments last first.
  std::ranges::reverse(*tokens);
  try {
    app.parse(*tokens);
  } catch (const CLI::ParseError& error) {
    std::ostringstream out;
    std::ostringstream err;
    // Help and version requests also arrive as exceptions: exit writes their text to out and
    // returns 0. The library's various error codes are folded into the one usage status.
    const int status = app.exit(error, out, err);
    return Unexpected{CommandLineExit{.status = status == 0 ? 0 : USAGE_ERROR_STATUS,
                                      .out = std::move(out).str(),
                                      .err = std::move(err).str()}};
  }

  // Has a value here: the validator has refused typed text that does not parse, and without the
  // option the text is the default's digits.
  args.max_rows = *parse_max_rows(max_rows_text);
  // The count, not the text, decides: "--api-key=" sets an empty key, while leaving the option out
  // keeps the default of args.api_key.
  if (api_key_option->count() > 0) {
    args.api_key = std::move(api_key);
  }
  return args;
}

Expected<Args, int> parse_args(int argc, const char* const argv[]) {
  // min covers an argc of 0, where there is no program name to skip. The views point into argv,
  // which must stay unchanged until read_args has copied the values.
  std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
  auto args = read_args(arguments);
  if (args) {
    return std::move(args).value();
  }
  const CommandLineExit& exit = args.error();
  std::cout << exit.out << std::flush;
  std::cerr << exit.err << std::flush;
  return Unexpected{exit.status};
}

}  // namespace scanner
