#pragma once
// The nine scanner views: eight live tabs described by a constant table, and
// the after-hours tab, which has no filter, order or cut of its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "feed/market_state_rows.hpp"
#include "feed/records.hpp"

namespace scanner {

// Index order is key order: key "1" shows Volume, key "9" AfterHours.
enum class Tab : std::uint8_t {
  Volume,
  Gainers,
  Losers,
  Gaps,
  Active,
  Hod,
  VolPerMin,
  All,
  AfterHours
};

inline constexpr std::size_t TAB_COUNT = 9;
inline constexpr std::size_t LIVE_TAB_COUNT = 8;

// The field a live view is ordered by.
enum class SortKey : std::uint8_t {
  Volume,           // vol
  Change,           // chg, none counting as 0
  Gap,              // gap, none counting as 0
  TradeCount,       // tc
  HodCount,         // hodc
  VolumePerMinute,  // vpm
  Symbol,           // sym, byte by byte
};

// Which rows a live tab admits. Callable on a row and on its hot fields
// alike, with the same answer: the frame filters on the hot fields.
struct TabFilter {
  enum class Kind : std::uint8_t { EveryRow, Rising, Falling, BreakingHigh };
  Kind kind = Kind::EveryRow;

  constexpr bool operator()(const SymbolRow& row) const {
    return admits(row.chg.has_value(), row.chg.value_or(0.0), row.hodc);
  }
  constexpr bool operator()(const HotFields& hot) const {
    return admits(hot.has_chg != 0, hot.chg, hot.hodc);
  }

 private:
  constexpr bool admits(bool has_chg, double chg, std::uint32_t hodc) const {
    switch (kind) {
      case Kind::EveryRow:
        return true;
      case Kind::Rising:
        return has_chg && chg > 0;
      case Kind::Falling:
        return has_chg && chg < 0;
      case Kind::BreakingHigh:
        return hodc != 0;
    }
    return false;
  }
};

struct TabSpec {
  std::string_view label;
  TabFilter filter;
  SortKey sort_key;
  bool ascending = false;
  bool by_magnitude = false;  // compare absolute values (change and gap keys only)
};

namespace tab_filters {
inline constexpr TabFilter every_row{TabFilter::Kind::EveryRow};
inline constexpr TabFilter rising{TabFilter::Kind::Rising};               // chg above 0
inline constexpr TabFilter falling{TabFilter::Kind::Falling};             // chg below 0
inline constexpr TabFilter breaking_high{TabFilter::Kind::BreakingHigh};  // hodc not 0
}  // namespace tab_filters

// The live tabs, indices 0 to 7.
inline constexpr std::array<TabSpec, LIVE_TAB_COUNT> TAB_SPECS{{
    {.label = "1:Volume", .filter = tab_filters::every_row, .sort_key = SortKey::Volume},
    {.label = "2:Gainers", .filter = tab_filters::rising, .sort_key = SortKey::Change},
    {.label = "3:Losers",
     .filter = tab_filters::falling,
     .sort_key = SortKey::Change,
     .ascending = true},
    {.label = "4:Gaps",
     .filter = tab_filters::every_row,
     .sort_key = SortKey::Gap,
     .by_magnitude = true},
    {.label = "5:Active", .filter = tab_filters::every_row, .sort_key = SortKey::TradeCount},
    {.label = "6:HOD", .filter = tab_filters::breaking_high, .sort_key = SortKey::HodCount},
    {.label = "7:Vol/Min", .filter = tab_filters::every_row, .sort_key = SortKey::VolumePerMinute},
    {.label = "8:All",
     .filter = tab_filters::every_row,
     .sort_key = SortKey::Symbol,
     .ascending = true},
}};

// The after-hours tab's text on the tab bar, brackets included.
inline constexpr std::string_view AFTER_HOURS_LABEL = "[9:AH]";

// The tab of a `ViewState::active_tab` index; an index past the last tab
// (which the keys never produce) is read as the last tab.
constexpr Tab tab_at(std::uint8_t index) {
  return index < TAB_COUNT ? static_cast<Tab>(index) : Tab::AfterHours;
}

constexpr bool is_live(Tab tab) {
  return tab != Tab::AfterHours;
}

// The descriptor of a live tab.
constexpr const TabSpec& tab_spec(Tab live_tab) {
  return TAB_SPECS[static_cast<std::size_t>(live_tab)];
}

}  // namespace scanner
