#pragma once
// The program's settings, read once from the command line.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/expected.hpp"
#include "transport/default_urls.hpp"

namespace scanner {

inline constexpr std::uint64_t DEFAULT_MAX_ROWS = 50;

struct Args {
  std::string url = default_url();
  std::uint64_t max_rows = DEFAULT_MAX_ROWS;
  std::string protocol = "ws";
  std::string quic_url = default_quic_url();
  std::optional<std::string> api_key;  // absent unless given; may be present and empty
};

// How the process ends instead of running: help, version or a usage error.
struct CommandLineExit {
  int status = 0;
  std::string out;  // for standard output
  std::string err;  // for the error stream
};

// Reads the arguments that follow the program name. Either the settings, or
// the texts to print and the exit status (0 for help and version, 2 for
// usage errors).
Expected<Args, CommandLineExit> read_args(std::span<const std::string_view> arguments);

// read_args over the process arguments; prints the texts of an exit outcome
// and returns its status for the caller to exit with.
Expected<Args, int> parse_args(int argc, const char* const argv[]);

// Overwrites, in place, the bytes of every API key value in the process
// arguments (`--api-key KEY` and `--api-key=KEY`), so that the process list
// stops showing the key once read_args has copied it.
void hide_api_key(int argc, char* argv[]);

// An unsigned decimal with an optional leading '+': the reason it is not one
// otherwise (empty, invalid digit, too large).
Expected<std::uint64_t, std::string> parse_max_rows(std::string_view text);

}  // namespace scanner
