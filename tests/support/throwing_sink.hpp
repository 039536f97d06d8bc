#pragma once
// A feed sink for the tests of failures inside an attempt: the program's own
// sink, except that the message "boom" throws, and every change of the
// connection state is written down.

#include <mutex>
#include <vector>

#include "feed/market_state.hpp"
#include "transport/feed_sink.hpp"

namespace scanner {

class ThrowingSink {
 public:
  explicit ThrowingSink(SharedMarketState state) : state_(std::move(state)) {}

  // Borrows this object: it must outlive the task that uses the sink.
  FeedSink sink();
  // Every value passed to on_connected, in order.
  std::vector<bool> connection_changes() const;

 private:
  SharedMarketState state_;
  mutable std::mutex mutex_;
  std::vector<bool> changes_;
};

}  // namespace scanner
