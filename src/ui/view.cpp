#include "ui/view.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include "ui/search_match.hpp"
#include "ui/tabs.hpp"

namespace scanner {

namespace {

Tab active_tab(const MarketState& state) {
  return tab_at(state.view.active_tab);
}

bool in_live_view(const TabSpec& rules, std::string_view upper_search, const SymbolRow& row) {
  return rules.filter(row) && row.last > 0 && matches_search(upper_search, row.sym, row.name);
}

// One kept row with its sort key read out once, and its visiting position so
// that equal keys keep the visiting order whatever the sort algorithm.
template <class Key>
struct Ranked {
  Key key;
  std::size_t visit;
  const SymbolRow* row;
};

// Orders the kept rows by `key_of` and returns the first `max_rows` of them:
// the result of a stable sort followed by the cut, at O(n log max_rows) when
// the cut is small, as it usually is.
template <class KeyOf>
std::vector<const SymbolRow*> rank(const std::vector<const SymbolRow*>& kept, KeyOf key_of,
                                   bool ascending, std::uint64_t max_rows) {
  using Key = decltype(key_of(*kept.front()));
  std::vector<Ranked<Key>> ranked;
  ranked.reserve(kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i)
    ranked.push_back({key_of(*kept[i]), i, kept[i]});

  const auto before = [ascending](const Ranked<Key>& a, const Ranked<Key>& b) {
    if (a.key < b.key)
      return ascending;
    if (b.key < a.key)
      return !ascending;
    return a.visit < b.visit;
  };
  const std::size_t keep =
      static_cast<std::size_t>(std::min<std::uint64_t>(max_rows, ranked.size()));
  if (keep < ranked.size()) {
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(keep),
                      ranked.end(), before);
  } else {
    std::sort(ranked.begin(), ranked.end(), before);
  }

  std::vector<const SymbolRow*> ordered;
  ordered.reserve(keep);
  for (std::size_t i = 0; i < keep; ++i)
    ordered.push_back(ranked[i].row);
  return ordered;
}

std::vector<const SymbolRow*> order_and_cut(const std::vector<const SymbolRow*>& kept,
                                            const TabSpec& rules, std::uint64_t max_rows) {
  if (kept.empty() || max_rows == 0)
    return {};
  const auto floating = [&rules](std::optional<double> value) {
    const double key = value.value_or(0.0);
    return rules.by_magnitude ? std::fabs(key) : key;
  };
  const bool asc = rules.ascending;
  switch (rules.sort_key) {
    case SortKey::Volume:
      return rank(
          kept, [](const SymbolRow& r) { return r.vol; }, asc, max_rows);
    case SortKey::Change:
      return rank(
          kept, [&](const SymbolRow& r) { return floating(r.chg); }, asc, max_rows);
    case SortKey::Gap:
      return rank(
          kept, [&](const SymbolRow& r) { return floating(r.gap); }, asc, max_rows);
    case SortKey::TradeCount:
      return rank(
          kept, [](const SymbolRow& r) { return r.tc; }, asc, max_rows);
    case SortKey::HodCount:
      return rank(
          kept, [](const SymbolRow& r) { return r.hodc; }, asc, max_rows);
    case SortKey::VolumePerMinute:
      return rank(
          kept, [](const SymbolRow& r) { return r.vpm; }, asc, max_rows);
    case SortKey::Symbol:
      // string_view compares through char_traits<char>, which orders bytes as
      // unsigned values: UTF-8 byte order, a prefix first.
      return rank(
          kept, [](const SymbolRow& r) { return std::string_view(r.sym); }, asc, max_rows);
  }
  return {};
}

}  // namespace

LiveViewBuilder::LiveViewBuilder(const MarketState& state)
    : spec_(&tab_spec(active_tab(state))),
      upper_search_(upper_search_text(state.view.search_text)),
      max_rows_(state.max_rows) {}

void LiveViewBuilder::offer(const SymbolRow& row) {
  if (in_live_view(*spec_, upper_search_, row))
    kept_.push_back(&row);
}

std::vector<const SymbolRow*> LiveViewBuilder::finish() && {
  return order_and_cut(kept_, *spec_, max_rows_);
}

std::vector<const SymbolRow*> live_view_rows(const MarketState& state) {
  if (!is_live(active_tab(state)))
    return {};
  LiveViewBuilder view(state);
  for (const auto& [sym, row] : state.rows)
    view.offer(row);
  return std::move(view).finish();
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
  const std::string upper_search = upper_search_text(state.view.search_text);
  const Tab tab = active_tab(state);
  if (!is_live(tab)) {
    return static_cast<std::uint64_t>(std::count_if(
        state.after_hours.begin(), state.after_hours.end(),
        [&](const AhRow& row) { return matches_search(upper_search, row.sym, row.name); }));
  }
  const TabSpec& rules = tab_spec(tab);
  std::uint64_t passing = 0;
  for (const auto& [sym, row] : state.rows) {
    if (in_live_view(rules, upper_search, row))
      ++passing;
  }
  return std::min(passing, state.max_rows);
}

}  // namespace scanner
