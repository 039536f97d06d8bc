#include "feed/market_state.hpp"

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

void apply_decoded(MarketState& state, WsMessage& message, SymbolRows::Entries& retired_rows) {
  std::visit(
      [&](auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, Snapshot>) {
          state.rows.clear_into(retired_rows);
          state.rows.upsert_each(kind.symbols);
        } else if constexpr (std::is_same_v<Kind, Update>) {
          state.rows.upsert_each(kind.symbols);
        } else if constexpr (std::is_same_v<Kind, AfterHoursGainers>) {
          std::swap(state.after_hours, kind.symbols);
        }
      },
      message);
}

void apply_feed_message(const SharedMarketState& shared, std::string_view text) {
  auto decoded = decode_ws_message(text);
  if (!decoded || std::holds_alternative<Ping>(*decoded))
    return;
  SymbolRows::Entries retired_rows;
  if (const auto* snapshot = std::get_if<Snapshot>(&*decoded))
    retired_rows.reserve(snapshot->symbols.size());
  {
    auto state = shared->lock();
    apply_decoded(*state, *decoded, retired_rows);
  }
  // The rows and the after-hours list that were replaced are freed here,
  // unlocked, with the emptied message.
}

}  // namespace scanner
