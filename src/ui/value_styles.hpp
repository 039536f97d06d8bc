#pragma once
// The colour rules of the table and summary values.

#include <cstdint>
#include <optional>

#include "tui/style.hpp"

namespace scanner {

// Green above 0, red below, bright white at 0, dark gray with no value.
tui::Style sign_style(std::optional<double> value);

// Cyan from 2.0, bright white below, dark gray with no value.
tui::Style relative_volume_style(std::optional<double> rvol);

// Dark gray for 0, yellow otherwise.
tui::Style hod_count_style(std::uint32_t hodc);

}  // namespace scanner
