#include "ui/row_walk.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "ui/live_view_builder.hpp"
#include "ui/tabs.hpp"

namespace scanner {

namespace {

// Rows per block: each block's hot fields (8 kB) are read by the summary and
// then by the view while they are still in the first-level cache, and each of
// the two keeps its figures in registers through a block.
constexpr std::size_t BLOCK_ROWS = 128;

}  // namespace

RowFigures walk_rows(const MarketState& state, RowWalkFor wanted) {
  std::optional<MarketSummaryBuilder> summary;
  if (wanted.summary)
    summary.emplace(state.rows);
  std::optional<LiveViewBuilder> view;
  if (wanted.live_view && is_live(tab_at(state.view.active_tab)))
    view.emplace(state);
  const std::span<const HotFields> hot = state.rows.hot_fields();
  for (std::size_t first = 0; first < hot.size(); first += BLOCK_ROWS) {
    const auto block = hot.subspan(first, std::min(BLOCK_ROWS, hot.size() - first));
    if (summary)
      summary->add(first, block);
    if (view)
      view->offer(first, block);
  }

  RowFigures figures;
  if (summary)
    figures.summary = std::move(*summary).finish();
  if (view)
    figures.live_view = std::move(*view).finish();
  return figures;
}

}  // namespace scanner
