#pragma once
// The screen's fixed heights, named once; every region is derived from them.

#include <cstdint>

namespace scanner::layout {

inline constexpr std::uint16_t HEADER_HEIGHT = 6;
inline constexpr std::uint16_t BORDER_ROWS = 2;  // top and bottom of a box
inline constexpr std::uint16_t TAB_BAR_HEIGHT = 1;
inline constexpr std::uint16_t SPACER_HEIGHT = 1;
inline constexpr std::uint16_t KEY_HINT_HEIGHT = 1;
inline constexpr std::uint16_t TABLE_HEADER_HEIGHT = 1;

// A scanner interior with fewer rows shows nothing inside its box.
inline constexpr std::uint16_t MIN_SCANNER_INTERIOR =
    TAB_BAR_HEIGHT + SPACER_HEIGHT + TABLE_HEADER_HEIGHT + KEY_HINT_HEIGHT;

// Terminal rows that are not the table area: on a terminal of H rows the
// table area has H - ROWS_AROUND_TABLE rows, its header row included, which
// is also the page size for scrolling.
inline constexpr std::uint16_t ROWS_AROUND_TABLE =
    HEADER_HEIGHT + BORDER_ROWS + TAB_BAR_HEIGHT + SPACER_HEIGHT + KEY_HINT_HEIGHT;
static_assert(ROWS_AROUND_TABLE == 11);

}  // namespace scanner::layout
