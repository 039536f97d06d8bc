/*
 * Maps values to palette styles by fixed thresholds, with absent optionals handled before any
 * dereference.
 */
#include "ui/value_styles.hpp"

#include "ui/palette.hpp"

namespace scanner {

tui::Style sign_style(std::optional<double> value) {
  if (!value)
    return palette::MISSING;
  if (*value > 0)
    return palette::RISING;
  if (*value < 0)
    return palette::FALLING;
  // Both 0.0 and -0.0 end here, since neither compares above or below zero.
  return palette::UNCHANGED;
}

tui::Style relative_volume_style(std::optional<double> rvol) {
  if (!rvol)
    return palette::MISSING;
  // Compared unrounded: 1.999 stays UNCHANGED.
  return *rvol >= 2.0 ? palette::HIGH_RELATIVE_VOLUME : palette::UNCHANGED;
}

tui::Style hod_count_style(std::uint32_t hodc) {
  return hodc == 0 ? palette::MISSING : palette::BREAKING_HIGH;
}

}  // namespace scanner
