/*
 * Gathers the active tab's rows as pointers into the state: a live tab through the shared row
 * walk, after-hours through a search-only scan. Counting builds the same list.
 */
#include "ui/view.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "ui/row_walk.hpp"
#include "ui/search_match.hpp"
#include "ui/tabs.hpp"

namespace scanner {

std::vector<const SymbolRow*> live_view_rows(const MarketState& state) {
  return walk_rows(state, {.live_view = true}).live_view;
}

std::vector<const AhRow*> after_hours_view_rows(const MarketState& state) {
  // Upper-cased once, before the loop: `matches_search` compares with it as given.
  const std::string upper_search = upper_search_text(state.view.search_text);
  std::vector<const AhRow*> matching;
  for (const AhRow& row : state.after_hours) {
    if (matches_search(upper_search, row.sym, row.name))
      matching.push_back(&row);
  }
  return matching;
}

std::uint64_t view_row_count(const MarketState& state) {
  if (!is_live(tab_at(state.view.active_tab)))
    return after_hours_view_rows(state).size();
  return live_view_rows(state).size();
}

}  // namespace scanner
