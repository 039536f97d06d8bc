#include "ui/row_walk.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "ui/tabs.hpp"
#include "ui/view.hpp"

namespace scanner {

namespace {

// A search reads the symbols and names of the rows that could make the cut:
// a name too long to be stored inline lives elsewhere on the heap. Fetching
// the row a few dozen positions early, and its name text half as early,
// hides both waits.
void prefetch_name_ahead(const SymbolRows& rows, std::size_t position) {
  constexpr std::size_t ROW_AHEAD = 48;
  constexpr std::size_t NAME_AHEAD = 24;
  if (position + ROW_AHEAD < rows.size()) {
    // The symbol and the name, which may lie on two cache lines.
    const SymbolRow& later = rows.row_at(position + ROW_AHEAD);
    __builtin_prefetch(&later.sym);
    __builtin_prefetch(&later.name);
  }
  if (position + NAME_AHEAD < rows.size()) {
    const auto& name = rows.row_at(position + NAME_AHEAD).name;
    if (name)
      __builtin_prefetch(name->data());
  }
}

}  // namespace

RowFigures walk_rows(const MarketState& state, RowWalkFor wanted) {
  std::optional<MarketSummaryBuilder> summary;
  if (wanted.summary)
    summary.emplace(state.rows);
  std::optional<LiveViewBuilder> view;
  if (wanted.live_view && is_live(tab_at(state.view.active_tab)))
    view.emplace(state);
  const bool names_read = view && view->reads_names();

  const std::span<const HotFields> hot = state.rows.hot_fields();
  for (std::size_t position = 0; position < hot.size(); ++position) {
    if (names_read)
      prefetch_name_ahead(state.rows, position);
    if (summary)
      summary->add(position, hot[position]);
    if (view)
      view->offer(position, hot[position]);
  }

  RowFigures figures;
  if (summary)
    figures.summary = std::move(*summary).finish();
  if (view)
    figures.live_view = std::move(*view).finish();
  return figures;
}

}  // namespace scanner
