#include "transport/feed_sink.hpp"

#include <utility>

#include "transport/feed_transport.hpp"

namespace scanner {

void report_step(const FeedSink& sink, StepReport report) {
  if (sink.on_step)
    sink.on_step(report);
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
