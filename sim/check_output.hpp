#pragma once
// How `check` prints: one line per step with the time since the start, as
// text for a person or as one JSON object a line for a script. Whatever the
// server sent is shown with its control characters escaped, and the API key
// never appears.

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "common/expected.hpp"
#include "feed/ws_message.hpp"
#include "sim/safe_text.hpp"
#include "transport/attempt_report.hpp"

namespace scanner::sim {

class CheckPrinter {
 public:
  CheckPrinter(std::ostream& out, bool json, std::optional<std::string> api_key);

  // A line of the check's own, before the attempt's steps.
  void note(std::string_view step, std::string_view text);
  void step(const StepReport& report);
  // Feed message `number` (from 1), decoded or not.
  void message(std::size_t number, std::string_view text,
               const Expected<WsMessage, DecodeError>& decoded);
  void verdict(bool ok, std::string_view failed_step, std::string_view reason,
               std::string_view hint);

 private:
  // The key redacted, then escaped.
  std::string clean(std::string_view text) const;
  double seconds() const;
  void text_line(std::string_view step, std::string_view outcome, std::string_view text);

  std::ostream& out_;
  bool json_;
  std::optional<std::string> api_key_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace scanner::sim
