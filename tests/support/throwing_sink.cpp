/*
 * Wraps the callbacks of the market-state sink: a message is checked before it is passed on, and
 * each connection change is stored under a mutex, so a test can copy the list while the feed runs.
 */
#include "support/throwing_sink.hpp"

#include <stdexcept>

namespace scanner {

FeedSink ThrowingSink::sink() {
  FeedSink program = market_state_sink(state_);
  return {.on_message =
              [on_message = program.on_message](std::string_view text) {
                if (text == "boom") {
                  throw std::runtime_error("a failure inside the attempt");
                }
                on_message(text);
              },
          .on_connected =
              [this, on_connected = program.on_connected](bool connected) {
                {
                  // The lock ends with this block, so the wrapped callback runs without it.
                  std::lock_guard lock(mutex_);
                  changes_.push_back(connected);
                }
                on_connected(connected);
              }};
}

std::vector<bool> ThrowingSink::connection_changes() const {
  std::lock_guard lock(mutex_);
  return changes_;
}

}  // namespace scanner
