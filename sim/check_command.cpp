/*
 * Binds the options of the `check` subcommand to the fields of one CheckCommand, then turns the
 * parsed values into a plan and runs it. Parsing writes through references taken at set-up, so the
 * record has to outlive the parse, and the run comes after it. The results go to standard output.
 */
#include "sim/check_command.hpp"

#include <iostream>
#include <limits>

namespace scanner::sim {

void add_check_command(CLI::App& app, CheckCommand& command) {
  auto* check = app.add_subcommand(
      "check", "Connect once as the client does and say what happened at each step");
  CheckPlan& plan = command.plan;
  check->add_option("--url", plan.url, "WebSocket URL, as the client's --url")
      ->capture_default_str();
  // Kept because only its count tells an empty key from no key once parsing is done.
  command.api_key_option =
      check->add_option("--api-key", command.api_key, "API key, as the client's --api-key");
  check->add_option("--protocol", plan.protocol, "ws, or quic to use --quic-url")
      ->capture_default_str();
  check->add_option("--quic-url", plan.quic_url, "QUIC endpoint URL, as the client's --quic-url")
      ->capture_default_str();
  check->add_option("--timeout", command.timeout_seconds, "Give up after SECONDS in all")
      ->check(CLI::Range(0.001, 86400.0))
      ->capture_default_str();
  check->add_option("--messages", plan.messages, "Feed messages to receive before the verdict")
      ->check(CLI::Range(std::size_t{1}, std::numeric_limits<std::size_t>::max()))
      ->capture_default_str();
  check->add_flag("--json", plan.json, "One JSON object a line");
  command.command = check;
}

int run_check_command(CheckCommand& command, const RootCertificates& roots) {
  // Given, even empty, the key is present: the client's rule.
  if (command.api_key_option->count() > 0)
    command.plan.api_key = command.api_key;
  // The cast drops fractions of a millisecond: 1.5 seconds gives 1500, 0.0015 gives 1. The
  // option's lower bound of 0.001 keeps the result from being zero.
  command.plan.timeout = std::chrono::milliseconds(
      static_cast<std::chrono::milliseconds::rep>(command.timeout_seconds * 1000));
  return check_feed_connection(command.plan, roots, std::cout);
}

}  // namespace scanner::sim
