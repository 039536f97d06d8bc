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

void FeedApplier::store(MarketState& state, WsMessage& message, SymbolRows::Entries& retired_rows) {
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

void FeedApplier::apply(Mutex<MarketState>& shared, std::string_view text) {
  auto decoded = decoder_.decode(text);
  if (!decoded || std::holds_alternative<Ping>(**decoded))
    return;
  WsMessage& message = **decoded;
  SymbolRows::Entries retired_rows;
  auto* snapshot = std::get_if<Snapshot>(&message);
  if (snapshot != nullptr)
    retired_rows.reserve(snapshot->symbols.size());  // the state keeps this array
  {
    auto state = shared.lock();
    store(*state, message, retired_rows);
  }
  // Unlocked: the snapshot's records were moved into the state, and the rows
  // it replaced take their place, texts and all, for the next decode to write
  // over. Whatever is left over is freed here, with the old rows' array.
  if (snapshot != nullptr) {
    auto& records = snapshot->symbols;
    const std::size_t reused = std::min(records.size(), retired_rows.size());
    for (std::size_t i = 0; i < reused; ++i)
      records[i] = std::move(retired_rows[i].second);
  }
}

void apply_feed_message(const SharedMarketState& shared, std::string_view text) {
  FeedApplier applier;
  applier.apply(*shared, text);
}

}  // namespace scanner
