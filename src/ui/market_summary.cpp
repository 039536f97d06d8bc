#include "ui/market_summary.hpp"

#include <algorithm>
#include <cmath>

#include "ui/row_walk.hpp"

namespace scanner {

MarketSummaryBuilder::MarketSummaryBuilder(const SymbolRows& rows)
    : rows_(&rows), sectors_(rows.sector_count()) {}

MarketSummary MarketSummaryBuilder::finish() && {
  const std::uint64_t moved = summary_.up_count + summary_.down_count;
  summary_.flat_count = summary_.symbol_count > moved ? summary_.symbol_count - moved : 0;

  std::vector<SectorMove> moves;
  for (std::size_t id = 0; id < sectors_.size(); ++id) {
    const SectorTotal& total = sectors_[id];
    if (total.count != 0) {
      moves.push_back({rows_->sector_text(static_cast<SectorId>(id)),
                       total.sum / static_cast<double>(total.count)});
    }
  }
  const std::size_t shown = std::min(moves.size(), SUMMARY_LEADERS);
  std::partial_sort(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(shown), moves.end(),
                    [](const SectorMove& a, const SectorMove& b) {
                      return std::fabs(a.average_change) > std::fabs(b.average_change);
                    });
  moves.resize(shown);
  summary_.top_sectors = std::move(moves);

  for (std::size_t i = 0; i < dollar_leaders_.count; ++i) {
    const auto& leader = dollar_leaders_.top[i];
    summary_.dollar_leaders.push_back({rows_->row_at(leader.position).sym, leader.key});
  }
  for (std::size_t i = 0; i < hod_leaders_.count; ++i) {
    const auto& leader = hod_leaders_.top[i];
    summary_.hod_leaders.push_back({rows_->row_at(leader.position).sym, leader.key});
  }
  return std::move(summary_);
}

MarketSummary summarize_market(const MarketState& state) {
  return walk_rows(state, {.summary = true}).summary;
}

}  // namespace scanner
