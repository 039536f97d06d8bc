#pragma once
// Every style the screen uses, named once.

#include "tui/style.hpp"

namespace scanner::palette {

using tui::Color;
using tui::Style;
namespace colors = tui::colors;

inline constexpr Style plain{};
inline constexpr Style dim{.fg = colors::dark_gray};
inline constexpr Style border{};

// Values by sign and level.
inline constexpr Style rising{.fg = colors::green};
inline constexpr Style falling{.fg = colors::red};
inline constexpr Style unchanged{.fg = colors::bright_white};
inline constexpr Style missing = dim;
inline constexpr Style high_relative_volume{.fg = colors::cyan};
inline constexpr Style breaking_high{.fg = colors::yellow};

// The scanner table.
inline constexpr Style symbol{.fg = colors::bright_white, .bold = true};
inline constexpr Style live_header{.fg = colors::bright_white, .bold = true, .underline = true};
inline constexpr Style after_hours_header{.fg = colors::cyan, .bold = true, .underline = true};
inline constexpr Style plain_row{};
inline constexpr Style shaded_row{.bg = Color::rgb(20, 20, 28)};

// The header box.
inline constexpr Style connected{.fg = colors::green};
inline constexpr Style disconnected{.fg = colors::red};
inline constexpr Style leader_symbol = symbol;
inline constexpr Style hod_leader_symbol{.fg = colors::yellow, .bold = true};
inline constexpr Style hod_leader_count{.fg = colors::yellow};

// The tab bar and the key hints.
inline constexpr Style active_tab{.fg = colors::black, .bg = colors::bright_white, .bold = true};
inline constexpr Style active_after_hours_tab{
    .fg = colors::black, .bg = colors::cyan, .bold = true};
inline constexpr Style inactive_tab = dim;
inline constexpr Style search_entry{.fg = colors::yellow};
inline constexpr Style search_filter{.fg = colors::cyan};
inline constexpr Style hint_key{.fg = colors::yellow};
inline constexpr Style row_position = dim;

}  // namespace scanner::palette
