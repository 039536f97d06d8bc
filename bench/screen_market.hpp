#pragma once
// The market the screen's benches draw: the seeded generator's rows stored
// one by one, as updates would leave them, with a tab and a search chosen.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "feed/market_state.hpp"
#include "sim/market_generator.hpp"
#include "ui/tabs.hpp"

namespace scanner::bench {

inline constexpr std::uint64_t SCREEN_MAX_ROWS = 50;  // the program's default
inline constexpr std::uint64_t SCREEN_MARKET_SEED = 7;

inline MarketState screen_market(std::size_t symbols, Tab tab, std::string_view search = "") {
  const sim::MarketGenerator generator(SCREEN_MARKET_SEED, symbols);
  MarketState state = new_market_state(SCREEN_MAX_ROWS);
  for (const SymbolRow& row : generator.rows())
    state.rows.insert_or_assign(row);
  state.view.active_tab = static_cast<std::uint8_t>(tab);
  state.view.search_text = search;
  return state;
}

}  // namespace scanner::bench
