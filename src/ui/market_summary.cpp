#include "ui/market_summary.hpp"

#include <algorithm>
#include <cmath>

namespace scanner {

MarketSummaryBuilder::MarketSummaryBuilder(const SymbolRows& rows)
    : rows_(&rows), sectors_(rows.sector_count() + 1) {}

void MarketSummaryBuilder::add(std::size_t first, std::span<const HotFields> hot) {
  // The counts in locals, not in the members: the sector totals are written
  // through a pointer, which would otherwise make the compiler store every
  // count back to memory on every row.
  std::uint64_t priced = 0;
  std::uint64_t up = 0;
  std::uint64_t down = 0;
  std::uint64_t at_high = 0;
  SectorTotal* const totals = sectors_.data();
  const SectorId spare = static_cast<SectorId>(sectors_.size() - 1);
  for (std::size_t offset = 0; offset < hot.size(); ++offset) {
    const HotFields& row = hot[offset];
    priced += row.priced;
    // A row without a change holds 0 there, which counts neither way and
    // adds nothing to the spare total.
    up += row.chg > 0 ? 1 : 0;
    down += row.chg < 0 ? 1 : 0;
    at_high += row.hodc != 0 ? 1 : 0;
    // Every sector id is below the spare one; NO_SECTOR is above it.
    const SectorId sector = row.has_chg != 0 ? std::min<SectorId>(row.sector, spare) : spare;
    totals[sector].sum += row.chg;
    ++totals[sector].count;
    if (row.priced != 0 && dollar_leaders_.admits(row.dvol)) [[unlikely]]
      dollar_leaders_.offer(row.dvol, first + offset);
    if (row.hodc != 0 && hod_leaders_.admits(row.hodc)) [[unlikely]]
      hod_leaders_.offer(row.hodc, first + offset);
  }
  summary_.symbol_count += priced;
  summary_.up_count += up;
  summary_.down_count += down;
  summary_.hod_count += at_high;
}

MarketSummary MarketSummaryBuilder::finish() && {
  const std::uint64_t moved = summary_.up_count + summary_.down_count;
  summary_.flat_count = summary_.symbol_count > moved ? summary_.symbol_count - moved : 0;

  std::vector<SectorMove> moves;
  for (std::size_t id = 0; id + 1 < sectors_.size(); ++id) {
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

}  // namespace scanner
