/*
 * Gives each role on the screen a constant style, so that drawing code names a role rather than a
 * colour. Roles defined by another role's name follow it: a change to `DIM` also reaches missing
 * values, inactive tabs and the row position.
 */
#pragma once
// Every style the screen uses, named once.

#include "tui/style.hpp"

namespace scanner::palette {

using tui::Color;
using tui::Style;
namespace colors = tui::colors;

// Equal to `BORDER` and `PLAIN_ROW`, but each is set separately, so changing one leaves the others
// as they are.
inline constexpr Style PLAIN{};
inline constexpr Style DIM{.fg = colors::DARK_GRAY};
inline constexpr Style BORDER{};

// Values by sign and level.
inline constexpr Style RISING{.fg = colors::GREEN};
inline constexpr Style FALLING{.fg = colors::RED};
inline constexpr Style UNCHANGED{.fg = colors::BRIGHT_WHITE};
inline constexpr Style MISSING = DIM;
inline constexpr Style HIGH_RELATIVE_VOLUME{.fg = colors::CYAN};
inline constexpr Style BREAKING_HIGH{.fg = colors::YELLOW};

// The scanner table.
inline constexpr Style SYMBOL{.fg = colors::BRIGHT_WHITE, .bold = true};
// Designated initializers must keep the order of the members in `Style`: colours first, then bold,
// then underline.
inline constexpr Style LIVE_HEADER{.fg = colors::BRIGHT_WHITE, .bold = true, .underline = true};
inline constexpr Style AFTER_HOURS_HEADER{.fg = colors::CYAN, .bold = true, .underline = true};
inline constexpr Style PLAIN_ROW{};
// Given to the second, fourth and later even rows of the table window, counted from its top.
inline constexpr Style SHADED_ROW{.bg = Color::rgb(20, 20, 28)};

// The header box.
inline constexpr Style CONNECTED{.fg = colors::GREEN};
inline constexpr Style DISCONNECTED{.fg = colors::RED};
// Follows `SYMBOL`, so a dollar leader in the header looks like its symbol in the table.
inline constexpr Style LEADER_SYMBOL = SYMBOL;
inline constexpr Style HOD_LEADER_SYMBOL{.fg = colors::YELLOW, .bold = true};
inline constexpr Style HOD_LEADER_COUNT{.fg = colors::YELLOW};

// The tab bar and the key hints.
inline constexpr Style ACTIVE_TAB{.fg = colors::BLACK, .bg = colors::BRIGHT_WHITE, .bold = true};
// Differs from `ACTIVE_TAB` only in its background, the same cyan as the after-hours table header.
inline constexpr Style ACTIVE_AFTER_HOURS_TAB{
    .fg = colors::BLACK, .bg = colors::CYAN, .bold = true};
inline constexpr Style INACTIVE_TAB = DIM;
inline constexpr Style SEARCH_ENTRY{.fg = colors::YELLOW};
inline constexpr Style SEARCH_FILTER{.fg = colors::CYAN};
inline constexpr Style HINT_KEY{.fg = colors::YELLOW};
inline constexpr Style ROW_POSITION = DIM;

}  // namespace scanner::palette
