#include "ui/market_summary.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

namespace scanner {

namespace {

// Keeps the `SUMMARY_LEADERS` largest entries seen, largest first: one pass
// over the rows instead of sorting them all on every frame.
template <class Entry, class Key>
class TopEntries {
 public:
  explicit TopEntries(Key key) : key_(key) {}

  void offer(const Entry& entry) {
    if (top_.size() == SUMMARY_LEADERS && !(key_(top_.back()) < key_(entry)))
      return;
    auto place =
        std::upper_bound(top_.begin(), top_.end(), entry,
                         [this](const Entry& a, const Entry& b) { return key_(b) < key_(a); });
    top_.insert(place, entry);
    if (top_.size() > SUMMARY_LEADERS)
      top_.pop_back();
  }

  std::vector<Entry> take() && { return std::move(top_); }

 private:
  Key key_;
  std::vector<Entry> top_;
};

struct SectorTotal {
  double sum = 0.0;
  std::uint64_t count = 0;
};

}  // namespace

MarketSummary summarize_market(const MarketState& state) {
  MarketSummary summary;
  std::unordered_map<std::string_view, SectorTotal> sectors;
  TopEntries<DollarLeader, double (*)(const DollarLeader&)> dollars(
      [](const DollarLeader& leader) { return leader.dvol; });
  TopEntries<HodLeader, std::uint32_t (*)(const HodLeader&)> hods(
      [](const HodLeader& leader) { return leader.hodc; });

  for (const auto& [sym, row] : state.rows) {
    if (row.last > 0) {
      ++summary.symbol_count;
      dollars.offer({row.sym, row.dvol});
    }
    if (row.chg && *row.chg > 0)
      ++summary.up_count;
    if (row.chg && *row.chg < 0)
      ++summary.down_count;
    if (row.chg && row.sector) {
      SectorTotal& total = sectors[*row.sector];
      total.sum += *row.chg;
      ++total.count;
    }
    if (row.hodc != 0) {
      ++summary.hod_count;
      hods.offer({row.sym, row.hodc});
    }
  }

  const std::uint64_t moved = summary.up_count + summary.down_count;
  summary.flat_count = summary.symbol_count > moved ? summary.symbol_count - moved : 0;

  std::vector<SectorMove> moves;
  moves.reserve(sectors.size());
  for (const auto& [sector, total] : sectors) {
    moves.push_back({sector, total.sum / static_cast<double>(total.count)});
  }
  const auto larger_move = [](const SectorMove& a, const SectorMove& b) {
    return std::fabs(a.average_change) > std::fabs(b.average_change);
  };
  const std::size_t shown = std::min(moves.size(), SUMMARY_LEADERS);
  std::partial_sort(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(shown), moves.end(),
                    larger_move);
  moves.resize(shown);
  summary.top_sectors = std::move(moves);

  summary.dollar_leaders = std::move(dollars).take();
  summary.hod_leaders = std::move(hods).take();
  return summary;
}

}  // namespace scanner
