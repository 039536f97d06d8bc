#pragma once
// Colours and text attributes of one cell.

#include <cstdint>

namespace tui {

// A terminal colour: the terminal's default, a palette index, or 24-bit RGB.
struct Color {
  enum class Kind : std::uint8_t { Default, Indexed, Rgb };
  Kind kind = Kind::Default;
  std::uint8_t r = 0, g = 0, b = 0;  // Indexed uses r as the palette index

  static constexpr Color reset() { return {}; }
  static constexpr Color indexed(std::uint8_t index) { return {Kind::Indexed, index, 0, 0}; }
  static constexpr Color rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return {Kind::Rgb, red, green, blue};
  }
  friend constexpr bool operator==(const Color&, const Color&) = default;
};

namespace colors {
inline constexpr Color BLACK = Color::indexed(0);
inline constexpr Color RED = Color::indexed(1);
inline constexpr Color GREEN = Color::indexed(2);
inline constexpr Color YELLOW = Color::indexed(3);
inline constexpr Color BLUE = Color::indexed(4);
inline constexpr Color MAGENTA = Color::indexed(5);
inline constexpr Color CYAN = Color::indexed(6);
inline constexpr Color GRAY = Color::indexed(7);
inline constexpr Color DARK_GRAY = Color::indexed(8);
inline constexpr Color BRIGHT_WHITE = Color::indexed(15);
}  // namespace colors

struct Style {
  Color fg{};
  Color bg{};
  bool bold = false;
  bool underline = false;

  // Lays the set parts of `over` on top of this style. Colours that are the
  // default in `over` keep ours; attributes are added.
  constexpr void patch(const Style& over) {
    if (over.fg.kind != Color::Kind::Default)
      fg = over.fg;
    if (over.bg.kind != Color::Kind::Default)
      bg = over.bg;
    bold = bold || over.bold;
    underline = underline || over.underline;
  }
  // This style with `over` laid on top (see patch).
  constexpr Style patched(const Style& over) const {
    Style out = *this;
    out.patch(over);
    return out;
  }
  friend constexpr bool operator==(const Style&, const Style&) = default;
};

}  // namespace tui
