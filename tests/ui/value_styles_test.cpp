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
  const Case cases[] = {
      {"sign none", sign_style(none), {.fg = colors::dark_gray}},
      {"sign zero", sign_style(0.0), {.fg = colors::bright_white}},
      {"sign rising", sign_style(3.14159), {.fg = colors::green}},
      {"sign falling", sign_style(-1.26), {.fg = colors::red}},
      {"sign tiny falling", sign_style(-0.01), {.fg = colors::red}},
      {"level none", relative_volume_style(none), {.fg = colors::dark_gray}},
      {"level below two", relative_volume_style(1.99), {.fg = colors::bright_white}},
      {"level two", relative_volume_style(2.0), {.fg = colors::cyan}},
      {"hod count zero", hod_count_style(0), {.fg = colors::dark_gray}},
      {"hod count", hod_count_style(3), {.fg = colors::yellow}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.actual, c.expected);
  }
}

}  // namespace
}  // namespace scanner
