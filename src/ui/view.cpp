#include "ui/view.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "ui/row_walk.hpp"
#include "ui/search_match.hpp"
#include "ui/tabs.hpp"

namespace scanner {

LiveViewBuilder::LiveViewBuilder(const MarketState& state)
    : rows_(&state.rows),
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
