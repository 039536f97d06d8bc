#include "ui/view.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "ui/search_match.hpp"
#include "ui/tabs.hpp"

namespace scanner {

namespace {

Tab active_tab(const MarketState& state) {
  return tab_at(state.view.active_tab);
}

// The tab's own test; the search comes on top of it.
bool passes_tab(const TabSpec& rules, const SymbolRow& row) {
  return rules.filter(row) && row.last > 0;
}

bool in_live_view(const TabSpec& rules, std::string_view upper_search, const SymbolRow& row) {
  return passes_tab(rules, row) && matches_search(upper_search, row.sym, row.name);
}

constexpr std::uint64_t SIGN_BIT = std::uint64_t{1} << 63;

// Order-preserving images of the keys as unsigned numbers.
std::uint64_t ordered_bits(std::int64_t value) {
  return static_cast<std::uint64_t>(value) ^ SIGN_BIT;
}

std::uint64_t ordered_bits(double value) {
  // Adding +0.0 turns -0.0 into +0.0, which compares equal to it. The feed's
  // grammar admits no NaN.
  const auto bits = std::bit_cast<std::uint64_t>(value + 0.0);
  return (bits & SIGN_BIT) != 0 ? ~bits : bits | SIGN_BIT;
}

// The first eight bytes, big-endian, zero-padded: orders as the bytes do,
// except that a text and its extension by zero bytes tie.
std::uint64_t leading_bytes(std::string_view text) {
  std::array<unsigned char, 8> bytes{};
  std::memcpy(bytes.data(), text.data(), std::min(text.size(), bytes.size()));
  std::uint64_t number = 0;
  for (const unsigned char byte : bytes)
    number = number << 8 | byte;
  return number;
}

}  // namespace

LiveViewBuilder::LiveViewBuilder(const MarketState& state)
    : spec_(&tab_spec(active_tab(state))),
      upper_search_(upper_search_text(state.view.search_text)),
      max_rows_(state.max_rows) {
  best_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(max_rows_, state.rows.size())));
}

LiveViewBuilder::Ranked LiveViewBuilder::ranked(const SymbolRow& row, std::uint64_t visit) const {
  const auto floating = [this](const std::optional<double>& value) {
    const double key = value.value_or(0.0);
    return ordered_bits(spec_->by_magnitude ? std::fabs(key) : key);
  };
  std::uint64_t number = 0;
  std::string_view text;
  switch (spec_->sort_key) {
    case SortKey::Volume:
      number = ordered_bits(row.vol);
      break;
    case SortKey::Change:
      number = floating(row.chg);
      break;
    case SortKey::Gap:
      number = floating(row.gap);
      break;
    case SortKey::TradeCount:
      number = ordered_bits(row.tc);
      break;
    case SortKey::HodCount:
      number = row.hodc;
      break;
    case SortKey::VolumePerMinute:
      number = ordered_bits(row.vpm);
      break;
    case SortKey::Symbol:
      number = leading_bytes(row.sym);
      text = row.sym;
      break;
  }
  return {spec_->ascending ? number : ~number, text, visit, &row};
}

bool LiveViewBuilder::before(const Ranked& a, const Ranked& b) const {
  if (a.number != b.number)
    return a.number < b.number;
  // string_view compares through char_traits<char>, which orders bytes as
  // unsigned values: UTF-8 byte order, a prefix first.
  if (a.text != b.text)
    return spec_->ascending ? a.text < b.text : b.text < a.text;
  // Equal keys keep the visiting order.
  return a.visit < b.visit;
}

void LiveViewBuilder::offer(const SymbolRow& row) {
  const std::uint64_t visit = visited_++;
  if (max_rows_ == 0 || !passes_tab(*spec_, row))
    return;
  const Ranked candidate = ranked(row, visit);
  const bool full = best_.size() >= max_rows_;
  // The order test is far cheaper than the search, so it goes first.
  if (full && !before(candidate, best_.front()))
    return;
  if (!matches_search(upper_search_, row.sym, row.name))
    return;
  if (full) {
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
    ordered.push_back(kept.row);
  return ordered;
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
