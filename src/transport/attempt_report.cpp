/*
 * Names attempt steps and picks the one line that explains a failed one.
 */
#include "transport/attempt_report.hpp"

namespace scanner {

std::string_view step_name(AttemptStep step) {
  switch (step) {
    case AttemptStep::Url:
      return "url";
    case AttemptStep::Lookup:
      return "lookup";
    case AttemptStep::Connect:
      return "tcp";
    case AttemptStep::Tls:
      return "tls";
    case AttemptStep::Request:
      return "request";
    case AttemptStep::Reply:
      return "reply";
    case AttemptStep::Message:
      return "message";
    case AttemptStep::Ended:
      return "ended";
  }
  return "step";
}

std::string failure_reason(const StepReport& report) {
  // With an empty chain there was no certificate to refuse, so a handshake that broke off earlier
  // keeps its own text.
  if (report.tls && !report.tls->verified && !report.tls->chain.empty())
    return "certificate refused: " + report.tls->verification;
  return report.text;
}

}  // namespace scanner
