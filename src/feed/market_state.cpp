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

namespace {

void upsert_rows(MarketState& state, std::vector<SymbolRow>& symbols) {
  for (auto& row : symbols) {
    auto key = row.sym;
    state.rows.insert_or_assign(std::move(key), std::move(row));
  }
}

}  // namespace

void apply_feed_message(const SharedMarketState& shared, std::string_view text) {
  auto decoded = decode_ws_message(text);
  if (!decoded) return;

  std::visit(
      [&](auto& message) {
        using Kind = std::decay_t<decltype(message)>;
        if constexpr (std::is_same_v<Kind, Snapshot>) {
          auto state = shared->lock();
          state->rows.clear();  // keeps the bucket array
          upsert_rows(*state, message.symbols);
        } else if constexpr (std::is_same_v<Kind, Update>) {
          auto state = shared->lock();
          upsert_rows(*state, message.symbols);
        } else if constexpr (std::is_same_v<Kind, AfterHoursGainers>) {
          auto state = shared->lock();
          state->after_hours = std::move(message.symbols);
        }
        // Ping: nothing to do, no lock.
      },
      *decoded);
}

}  // namespace scanner
