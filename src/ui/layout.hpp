#pragma once
// The screen's fixed heights, named once; every region is derived from them.

#include <cstdint>

namespace scanner::layout {

inline constexpr std::uint16_t header_height = 6;
inline constexpr std::uint16_t border_rows = 2;  // top and bottom of a box
inline constexpr std::uint16_t tab_bar_height = 1;
inline constexpr std::uint16_t spacer_height = 1;
inline constexpr std::uint16_t key_hint_height = 1;
inline constexpr std::uint16_t table_header_height = 1;

// A scanner interior with fewer rows shows nothing inside its box.
inline constexpr std::uint16_t min_scanner_interior =
    tab_bar_height + spacer_height + table_header_height + key_hint_height;

// Terminal rows that are not the table area: on a terminal of H rows the
// table area has H - rows_around_table rows, its header row included, which
// is also the page size for scrolling.
inline constexpr std::uint16_t rows_around_table =
    header_height + border_rows + tab_bar_height + spacer_height + key_hint_height;
static_assert(rows_around_table == 11);

}  // namespace scanner::layout
