#include "ui/view.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "ui/row_walk.hpp"
#include "ui/search_match.hpp"
#include "ui/tabs.hpp"

namespace scanner {

namespace {

// A search reads the symbols and names of the rows that could make the cut:
// a name too long to be stored inline lives elsewhere on the heap. The walk
// fetches such a row a few dozen positions early, and its name text half as
// early, which hides both waits. Only rows that would pass the tests on the
// hot fields are fetched: the rest would only crowd the memory system.
constexpr std::size_t ROW_AHEAD = 64;
constexpr std::size_t NAME_AHEAD = 32;

void prefetch_row(const SymbolRow& row) {
  // The symbol and the name, which may lie on two cache lines.
  __builtin_prefetch(&row.sym);
  __builtin_prefetch(&row.name);
}

void prefetch_name(const SymbolRow& row) {
  if (row.name)
    __builtin_prefetch(row.name->data());
}

}  // namespace

LiveViewBuilder::LiveViewBuilder(const MarketState& state)
    : rows_(&state.rows),
      tab_index_(static_cast<std::size_t>(tab_at(state.view.active_tab))),
      spec_(&tab_spec(tab_at(state.view.active_tab))),
      upper_search_(upper_search_text(state.view.search_text)),
      max_rows_(state.max_rows) {
  best_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(max_rows_, state.rows.size())));
}

bool LiveViewBuilder::tied_before(const Ranked& a, const Ranked& b) const {
  if (spec_->sort_key == SortKey::Symbol) {
    // string_view compares through char_traits<char>, which orders bytes as
    // unsigned values: UTF-8 byte order, a prefix first.
    const std::string_view a_sym = rows_->row_at(a.position).sym;
    const std::string_view b_sym = rows_->row_at(b.position).sym;
    if (a_sym != b_sym)
      return spec_->ascending ? a_sym < b_sym : b_sym < a_sym;
  }
  // Equal keys keep the visiting order.
  return a.position < b.position;
}

template <std::size_t TAB_INDEX, bool SEARCHING>
void LiveViewBuilder::offer_for_tab(std::size_t first, std::span<const HotFields> hot) {
  static constexpr TabSpec TAB = TAB_SPECS[TAB_INDEX];
  std::uint64_t highest = bound();
  // The tests on the hot fields alone; the bound only ever falls, so a row
  // that fails them when looked at early fails them later too.
  const auto passes = [&highest](const HotFields& row, std::uint64_t number) {
    return (row.priced != 0) & TAB.filter(row) & (number <= highest);
  };
  const std::span<const HotFields> all = rows_->hot_fields();
  for (std::size_t offset = 0; offset < hot.size(); ++offset) {
    const std::size_t position = first + offset;
    if constexpr (SEARCHING) {
      if (position + ROW_AHEAD < all.size()) {
        const HotFields& later = all[position + ROW_AHEAD];
        if (passes(later, number_of<TAB_INDEX>(later)))
          prefetch_row(rows_->row_at(position + ROW_AHEAD));
      }
      if (position + NAME_AHEAD < all.size()) {
        const HotFields& later = all[position + NAME_AHEAD];
        if (passes(later, number_of<TAB_INDEX>(later)))
          prefetch_name(rows_->row_at(position + NAME_AHEAD));
      }
    }
    const HotFields& row = hot[offset];
    const std::uint64_t number = number_of<TAB_INDEX>(row);
    // Most rows fail here: unpriced, filtered out, or after the last kept
    // row. The order test is far cheaper than the search, so it goes first.
    if (passes(row, number)) [[unlikely]] {
      consider({number, position});
      highest = bound();
    }
  }
}

void LiveViewBuilder::offer(std::size_t first, std::span<const HotFields> hot) {
  if (max_rows_ == 0)
    return;
  // One instance of the walk for each tab, with and without a search.
  using Walk = void (LiveViewBuilder::*)(std::size_t, std::span<const HotFields>);
  constexpr auto walks_of = []<std::size_t... TAB_INDEX>(std::index_sequence<TAB_INDEX...>) {
    return std::array<std::array<Walk, 2>, sizeof...(TAB_INDEX)>{
        {{&LiveViewBuilder::offer_for_tab<TAB_INDEX, false>,
          &LiveViewBuilder::offer_for_tab<TAB_INDEX, true>}...}};
  };
  static constexpr auto WALKS = walks_of(std::make_index_sequence<LIVE_TAB_COUNT>{});
  // Only live tabs build a view; every index is below LIVE_TAB_COUNT.
  (this->*WALKS[std::min(tab_index_, LIVE_TAB_COUNT - 1)][reads_names() ? 1 : 0])(first, hot);
}

void LiveViewBuilder::consider(const Ranked& candidate) {
  if (best_.size() >= max_rows_ && !before(candidate, best_.front()))
    return;
  keep(candidate);
}

void LiveViewBuilder::keep(const Ranked& candidate) {
  if (!upper_search_.empty()) {
    const SymbolRow& row = rows_->row_at(candidate.position);
    if (!matches_search(upper_search_, row.sym, row.name))
      return;
  }
  if (best_.size() >= max_rows_) {
    std::pop_heap(best_.begin(), best_.end(), in_order());
    best_.back() = candidate;
  } else {
    best_.push_back(candidate);
  }
  std::push_heap(best_.begin(), best_.end(), in_order());
}

std::vector<const SymbolRow*> LiveViewBuilder::finish() && {
  std::sort_heap(best_.begin(), best_.end(), in_order());
  std::vector<const SymbolRow*> ordered;
  ordered.reserve(best_.size());
  for (const Ranked& kept : best_)
    ordered.push_back(&rows_->row_at(kept.position));
  return ordered;
}

std::vector<const SymbolRow*> live_view_rows(const MarketState& state) {
  return walk_rows(state, {.live_view = true}).live_view;
}

std::vector<SymbolRow> build_view(const MarketState& state) {
  const auto ordered = live_view_rows(state);
  std::vector<SymbolRow> copies;
  copies.reserve(ordered.size());
  for (const SymbolRow* row : ordered)
    copies.push_back(*row);
  return copies;
}

std::vector<const AhRow*> after_hours_view_rows(const MarketState& state) {
  const std::string upper_search = upper_search_text(state.view.search_text);
  std::vector<const AhRow*> matching;
  for (const AhRow& row : state.after_hours) {
    if (matches_search(upper_search, row.sym, row.name))
      matching.push_back(&row);
  }
  return matching;
}

std::vector<AhRow> after_hours_view(const MarketState& state) {
  const auto matching = after_hours_view_rows(state);
  std::vector<AhRow> copies;
  copies.reserve(matching.size());
  for (const AhRow* row : matching)
    copies.push_back(*row);
  return copies;
}

std::uint64_t view_row_count(const MarketState& state) {
  if (!is_live(tab_at(state.view.active_tab)))
    return after_hours_view_rows(state).size();
  return live_view_rows(state).size();
}

}  // namespace scanner
