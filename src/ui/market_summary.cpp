#include "ui/market_summary.hpp"

#include <algorithm>
#include <cmath>

namespace scanner {

namespace {

// Inserts `entry` into `top`, kept largest first and at most
// `SUMMARY_LEADERS` long: one pass over the rows instead of sorting them all.
template <class Entry, class Key>
void keep_top(std::vector<Entry>& top, const Entry& entry, Key key) {
  if (top.size() == SUMMARY_LEADERS && !(key(top.back()) < key(entry)))
    return;
  const auto place =
      std::upper_bound(top.begin(), top.end(), entry,
                       [&](const Entry& a, const Entry& b) { return key(b) < key(a); });
  top.insert(place, entry);
  if (top.size() > SUMMARY_LEADERS)
    top.pop_back();
}

}  // namespace

void MarketSummaryBuilder::add(const SymbolRow& row) {
  if (row.last > 0) {
    ++summary_.symbol_count;
    keep_top(summary_.dollar_leaders, DollarLeader{row.sym, row.dvol},
             [](const DollarLeader& leader) { return leader.dvol; });
  }
  if (row.chg && *row.chg > 0)
    ++summary_.up_count;
  if (row.chg && *row.chg < 0)
    ++summary_.down_count;
  if (row.chg && row.sector) {
    SectorTotal& total = sectors_[*row.sector];
    total.sector = *row.sector;
    total.sum += *row.chg;
    ++total.count;
  }
  if (row.hodc != 0) {
    ++summary_.hod_count;
    keep_top(summary_.hod_leaders, HodLeader{row.sym, row.hodc},
             [](const HodLeader& leader) { return leader.hodc; });
  }
}

MarketSummary MarketSummaryBuilder::finish() && {
  const std::uint64_t moved = summary_.up_count + summary_.down_count;
  summary_.flat_count = summary_.symbol_count > moved ? summary_.symbol_count - moved : 0;

  std::vector<SectorMove> moves;
  moves.reserve(sectors_.size());
  for (const auto& [key, total] : sectors_) {
    moves.push_back({total.sector, total.sum / static_cast<double>(total.count)});
  }
  const std::size_t shown = std::min(moves.size(), SUMMARY_LEADERS);
  std::partial_sort(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(shown), moves.end(),
                    [](const SectorMove& a, const SectorMove& b) {
                      return std::fabs(a.average_change) > std::fabs(b.average_change);
                    });
  moves.resize(shown);
  summary_.top_sectors = std::move(moves);
  return std::move(summary_);
}

MarketSummary summarize_market(const MarketState& state) {
  MarketSummaryBuilder builder;
  for (const auto& [sym, row] : state.rows)
    builder.add(row);
  return std::move(builder).finish();
}

}  // namespace scanner
