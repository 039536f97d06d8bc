/*
 * Pins the colour that each style function picks for a value, with cases on both sides of its
 * limits. Whole Styles are compared, so an unexpected attribute such as bold fails as well as a
 * wrong colour.
 */
#include "ui/value_styles.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace scanner {
namespace {

using tui::Style;
namespace colors = tui::colors;

TEST(ValueStyles, ColourRules) {
  struct Case {
    const char* name;
    Style actual;
    Style expected;
  };
  const std::optional<double> none;
  // Missing and zero changes differ: dark gray against bright white. The relative volume limit
  // includes 2.0 itself, so 1.99 stays white and 2.0 turns cyan.
  const Case cases[] = {
      {"sign none", sign_style(none), {.fg = colors::DARK_GRAY}},
      {"sign zero", sign_style(0.0), {.fg = colors::BRIGHT_WHITE}},
      {"sign rising", sign_style(3.14159), {.fg = colors::GREEN}},
      {"sign falling", sign_style(-1.26), {.fg = colors::RED}},
      {"sign tiny falling", sign_style(-0.01), {.fg = colors::RED}},
      {"level none", relative_volume_style(none), {.fg = colors::DARK_GRAY}},
      {"level below two", relative_volume_style(1.99), {.fg = colors::BRIGHT_WHITE}},
      {"level two", relative_volume_style(2.0), {.fg = colors::CYAN}},
      {"hod count zero", hod_count_style(0), {.fg = colors::DARK_GRAY}},
      {"hod count", hod_count_style(3), {.fg = colors::YELLOW}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.actual, c.expected);
  }
}

}  // namespace
}  // namespace scanner
