#include "ui/live_view_builder.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ui/search_match.hpp"
#include "ui/tabs.hpp"

namespace scanner {

namespace {

// A search reads the symbols and names of the candidates in the tab's order:
// a name too long to be stored inline lives elsewhere on the heap. Fetching
// the rows a few dozen candidates ahead, and their name texts half as far,
// hides both waits (16 and 8 ahead were a few percent slower, side by side).
constexpr std::size_t ROW_AHEAD = 32;
constexpr std::size_t NAME_AHEAD = 16;

void prefetch_row(const SymbolRow& row) {
  // The symbol and the name, which may lie on two cache lines.
  __builtin_prefetch(&row.sym);
  __builtin_prefetch(&row.name);
}

void prefetch_name(const SymbolRow& row) {
  if (row.name)
    __builtin_prefetch(row.name->data());
}

// The candidates a search first takes in the tab's order, as a multiple of
// the cut: enough for a search that matches one row in thirty, while taking
// more candidates than are searched costs little next to searching them. The
// rest follow in one more pass if they are needed.
constexpr std::size_t FIRST_ROUND_PER_ROW = 32;
constexpr std::size_t FIRST_ROUND_AT_LEAST = 1024;
// How many candidates that extent is estimated from.
constexpr std::size_t SAMPLE_ROWS = 1024;

}  // namespace

LiveViewBuilder::LiveViewBuilder(const MarketState& state)
    : rows_(&state.rows),
      tab_index_(static_cast<std::size_t>(tab_at(state.view.active_tab))),
      spec_(&tab_spec(tab_at(state.view.active_tab))),
      upper_search_(upper_search_text(state.view.search_text)),
      max_rows_(state.max_rows) {
  if (reads_names()) {
    candidate_numbers_ = std::make_unique_for_overwrite<std::uint64_t[]>(state.rows.size());
    candidate_positions_ = std::make_unique_for_overwrite<std::size_t[]>(state.rows.size());
  } else {
    best_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(max_rows_, state.rows.size())));
  }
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
  if constexpr (SEARCHING) {
    // Every row is written and only the candidates move the end on: no
    // branch. The array has room for every row.
    std::uint64_t* const numbers = candidate_numbers_.get();
    std::size_t* const positions = candidate_positions_.get();
    std::size_t count = candidate_count_;
    std::uint64_t lowest = lowest_candidate_;
    std::uint64_t highest = highest_candidate_;
    for (std::size_t offset = 0; offset < hot.size(); ++offset) {
      const HotFields& row = hot[offset];
      const std::uint64_t number = number_of<TAB_INDEX>(row);
      const auto passes = static_cast<std::uint64_t>((row.priced != 0) & TAB.filter(row));
      const std::uint64_t all_if_passes = 0 - passes;
      numbers[count] = number;
      positions[count] = first + offset;
      count += passes;
      lowest = std::min(lowest, number | ~all_if_passes);
      highest = std::max(highest, number & all_if_passes);
    }
    candidate_count_ = count;
    lowest_candidate_ = lowest;
    highest_candidate_ = highest;
  } else {
    std::uint64_t highest = bound();
    for (std::size_t offset = 0; offset < hot.size(); ++offset) {
      const HotFields& row = hot[offset];
      const std::uint64_t number = number_of<TAB_INDEX>(row);
      // Most rows fail here: unpriced, filtered out, or after the last kept
      // row; the bound only ever falls.
      if ((row.priced != 0) & TAB.filter(row) & (number <= highest)) [[unlikely]] {
        consider({number, first + offset});
        highest = bound();
      }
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
  if (best_.size() >= max_rows_) {
    std::pop_heap(best_.begin(), best_.end(), in_order());
    best_.back() = candidate;
  } else {
    best_.push_back(candidate);
  }
  std::push_heap(best_.begin(), best_.end(), in_order());
}

std::vector<const SymbolRow*> LiveViewBuilder::search_in_order() {
  std::vector<const SymbolRow*> found;
  const std::size_t count = candidate_count_;
  if (count == 0)
    return found;
  // Every candidate lies between the lowest and the highest, so the bits
  // above the highest one where those two differ are the same in all of them,
  // and the next bits order the numbers as wholes do.
  const std::uint64_t differing = lowest_candidate_ ^ highest_candidate_;
  const int shift =
      std::max(0, static_cast<int>(std::bit_width(differing)) - static_cast<int>(BUCKET_BITS));
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(max_rows_, count));
  found.reserve(wanted);

  // The first round's buckets: those that a sample of the candidates says
  // hold about `round_rows` of them. The rest follow only if the cut is not
  // full by then.
  const std::size_t round_rows = std::max(wanted * FIRST_ROUND_PER_ROW, FIRST_ROUND_AT_LEAST);
  std::size_t first_round_end = BUCKET_COUNT;
  if (round_rows < count) {
    const std::size_t stride = std::max<std::size_t>(1, count / SAMPLE_ROWS);
    std::vector<std::uint32_t> sampled(BUCKET_COUNT);
    for (std::size_t index = 0; index < count; index += stride)
      ++sampled[bucket_of(candidate_numbers_[index], shift)];
    std::size_t estimated = 0;
    first_round_end = 0;
    while (first_round_end < BUCKET_COUNT && estimated < round_rows)
      estimated += sampled[first_round_end++] * stride;
  }
  if (!search_buckets(0, first_round_end, shift, wanted, found) && first_round_end < BUCKET_COUNT)
    search_buckets(first_round_end, BUCKET_COUNT, shift, wanted, found);
  return found;
}

bool LiveViewBuilder::search_buckets(std::size_t first_bucket, std::size_t end_bucket, int shift,
                                     std::size_t wanted,
                                     std::vector<const SymbolRow*>& found) const {
  const std::size_t count = candidate_count_;
  // The candidates in these buckets, then sorted by bucket: one count and
  // one pass over the few taken.
  auto taken = std::make_unique_for_overwrite<Ranked[]>(count);
  std::size_t taken_count = 0;
  std::vector<std::uint32_t> ends(BUCKET_COUNT);
  const std::size_t round_buckets = end_bucket - first_bucket;
  // No branch: which candidates a round takes follows no pattern. The
  // buckets are counted afterwards, over the taken alone: most candidates
  // fall into a few buckets, and counting them here would chain each count
  // to the one before through memory.
  for (std::size_t index = 0; index < count; ++index) {
    const std::size_t bucket = bucket_of(candidate_numbers_[index], shift);
    taken[taken_count] = {candidate_numbers_[index], candidate_positions_[index]};
    taken_count += static_cast<std::size_t>(bucket - first_bucket < round_buckets);
  }
  for (std::size_t index = 0; index < taken_count; ++index)
    ++ends[bucket_of(taken[index].number, shift)];
  std::uint32_t total = 0;
  for (std::size_t bucket = first_bucket; bucket < end_bucket; ++bucket) {
    total += ends[bucket];
    ends[bucket] = total;
  }
  auto ordered = std::make_unique_for_overwrite<Ranked[]>(taken_count);
  for (std::size_t index = taken_count; index-- > 0;)
    ordered[--ends[bucket_of(taken[index].number, shift)]] = taken[index];
  // Each bucket sorted when the search reaches it; the rows fetched ahead
  // are the same whether or not their bucket is sorted yet. `ends` now
  // holds each bucket's start.
  for (std::size_t bucket = first_bucket; bucket < end_bucket; ++bucket) {
    const std::size_t begin = ends[bucket];
    const std::size_t end = bucket + 1 < end_bucket ? ends[bucket + 1] : taken_count;
    std::sort(&ordered[begin], &ordered[end], in_order());
    for (std::size_t index = begin; index < end; ++index) {
      if (index + ROW_AHEAD < taken_count)
        prefetch_row(rows_->row_at(ordered[index + ROW_AHEAD].position));
      if (index + NAME_AHEAD < taken_count)
        prefetch_name(rows_->row_at(ordered[index + NAME_AHEAD].position));
      const SymbolRow& row = rows_->row_at(ordered[index].position);
      if (matches_search(upper_search_, row.sym, row.name)) {
        found.push_back(&row);
        if (found.size() == wanted)
          return true;
      }
    }
  }
  return false;
}

std::vector<const SymbolRow*> LiveViewBuilder::finish() && {
  if (reads_names())
    return search_in_order();
  std::sort_heap(best_.begin(), best_.end(), in_order());
  std::vector<const SymbolRow*> ordered;
  ordered.reserve(best_.size());
  for (const Ranked& kept : best_)
    ordered.push_back(&rows_->row_at(kept.position));
  return ordered;
}

}  // namespace scanner
