#include "ui/value_styles.hpp"

#include "ui/palette.hpp"

namespace scanner {

tui::Style sign_style(std::optional<double> value) {
  if (!value)
    return palette::missing;
  if (*value > 0)
    return palette::rising;
  if (*value < 0)
    return palette::falling;
  return palette::unchanged;
}

tui::Style relative_volume_style(std::optional<double> rvol) {
  if (!rvol)
    return palette::missing;
  return *rvol >= 2.0 ? palette::high_relative_volume : palette::unchanged;
}

tui::Style hod_count_style(std::uint32_t hodc) {
  return hodc == 0 ? palette::missing : palette::breaking_high;
}

}  // namespace scanner
