#include "transport/feed_sink.hpp"

#include <utility>

#include "transport/supervision.hpp"

namespace scanner {

void report_step(const FeedSink& sink, StepReport report) {
  if (sink.on_step)
    sink.on_step(report);
}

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
  if (report.tls && !report.tls->verified && !report.tls->chain.empty())
    return "certificate refused: " + report.tls->verification;
  return report.text;
}

FeedSink market_state_sink(SharedMarketState state) {
  return {
      // Each copy of the sink applies with its own memory, kept from one
      // message to the next; a transport delivers one message at a time.
      .on_message = [state, applier = FeedApplier{}](
                        std::string_view text) mutable { applier.apply(*state, text); },
      .on_connected = [state =
                           std::move(state)](bool connected) { set_connected(state, connected); },
  };
}

}  // namespace scanner
