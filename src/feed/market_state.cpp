#include "feed/market_state.hpp"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <variant>

#include "feed/ws_message.hpp"

namespace scanner {

MarketState new_market_state(std::uint64_t max_rows) {
  MarketState state;
  state.max_rows = max_rows;
  return state;
}

SharedMarketState make_shared_market_state(std::uint64_t max_rows) {
  return std::make_shared<Mutex<MarketState>>(new_market_state(max_rows));
}

void FeedApplier::store(MarketState& state, WsMessage& message) {
  std::visit(
      [&](auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, Snapshot>) {
          state.rows.replace_all(kind.symbols);
        } else if constexpr (std::is_same_v<Kind, Update>) {
          state.rows.upsert_each(kind.symbols);
        } else if constexpr (std::is_same_v<Kind, AfterHoursGainers>) {
          std::swap(state.after_hours, kind.symbols);
        }
      },
      message);
}

void FeedApplier::apply(Mutex<MarketState>& shared, std::string_view text) {
  auto decoded = decoder_.decode(text);
  if (!decoded || std::holds_alternative<Ping>(**decoded))
    return;
  // What the state gives back stays in the message, for the next decode to
  // write over, or to be freed by it: outside the lock either way.
  auto state = shared.lock();
  store(*state, **decoded);
}

void apply_feed_message(const SharedMarketState& shared, std::string_view text) {
  FeedApplier applier;
  applier.apply(*shared, text);
}

}  // namespace scanner
