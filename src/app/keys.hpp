#pragma once
// What one key does to the view state.

#include <cstdint>

#include "feed/market_state.hpp"
#include "tui/event.hpp"

namespace scanner {

// Applies one key event to `state.view` (the caller holds the lock) and tells
// whether it asks to quit. Search mode sends every key to the search text;
// normal mode selects tabs, scrolls within the active view, starts or clears
// a search, and quits on "q" or Control+C. `page_size` is the table's height
// in rows for this loop turn.
bool handle_key(const tui::KeyEvent& key, MarketState& state, std::uint64_t page_size);

}  // namespace scanner
