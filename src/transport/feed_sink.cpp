#include "transport/feed_sink.hpp"

#include <utility>

#include "transport/supervision.hpp"

namespace scanner {

FeedSink market_state_sink(SharedMarketState state) {
  return {
      .on_message = [state](std::string_view text) { apply_feed_message(state, text); },
      .on_connected = [state =
                           std::move(state)](bool connected) { set_connected(state, connected); },
  };
}

}  // namespace scanner
