#pragma once
// The `check` subcommand on the command line: its options, with the client's
// own names and defaults, and running it.

#include <CLI/CLI.hpp>

#include "sim/check.hpp"

namespace scanner::sim {

struct CheckCommand {
  CLI::App* command = nullptr;
  CLI::Option* api_key_option = nullptr;
  CheckPlan plan;
  std::string api_key;
  double timeout_seconds = 15;
};

// Adds `check` to `app`. The record lives in `command`, which must stay put
// until parsing is over.
void add_check_command(CLI::App& app, CheckCommand& command);

// After parsing: the check's exit status.
int run_check_command(CheckCommand& command, const RootCertificates& roots);

}  // namespace scanner::sim
