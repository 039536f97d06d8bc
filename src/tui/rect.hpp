#pragma once
// Rectangles of cells and the constraint splits that lay out a screen.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace tui {

struct Rect {
  std::uint16_t x = 0, y = 0, width = 0, height = 0;

  constexpr std::uint32_t area() const { return std::uint32_t{width} * height; }
  constexpr bool empty() const { return width == 0 || height == 0; }
  constexpr std::uint16_t right() const { return x + width; }    // one past the last column
  constexpr std::uint16_t bottom() const { return y + height; }  // one past the last row
  // The rectangle shrunk by `margin` cells on every side (never negative).
  constexpr Rect inner(std::uint16_t margin) const {
    const auto w = width > 2 * margin ? width - 2 * margin : 0;
    const auto h = height > 2 * margin ? height - 2 * margin : 0;
    return {static_cast<std::uint16_t>(x + (w ? margin : 0)),
            static_cast<std::uint16_t>(y + (h ? margin : 0)), static_cast<std::uint16_t>(w),
            static_cast<std::uint16_t>(h)};
  }
  // The cells this rectangle shares with `other` (empty when none).
  constexpr Rect intersection(const Rect& other) const {
    const auto left = x > other.x ? x : other.x;
    const auto top = y > other.y ? y : other.y;
    const auto right_edge = right() < other.right() ? right() : other.right();
    const auto bottom_edge = bottom() < other.bottom() ? bottom() : other.bottom();
    if (left >= right_edge || top >= bottom_edge)
      return {left, top, 0, 0};
    return {left, top, static_cast<std::uint16_t>(right_edge - left),
            static_cast<std::uint16_t>(bottom_edge - top)};
  }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// A size rule for one slot of a split.
struct Constraint {
  enum class Kind : std::uint8_t { Length, Fill };
  Kind kind = Kind::Fill;
  std::uint16_t value = 1;  // cells for Length, weight for Fill

  static constexpr Constraint length(std::uint16_t cells) { return {Kind::Length, cells}; }
  static constexpr Constraint fill(std::uint16_t weight = 1) { return {Kind::Fill, weight}; }
};

// Splits `area` top to bottom. Fixed lengths are served first, in order, each
// as far as space remains; fills share what is left by weight.
std::vector<Rect> split_vertical(Rect area, std::initializer_list<Constraint> constraints);
// The same into `slots`, one for each constraint: nothing allocated, for what
// is laid out every frame.
void split_vertical_into(Rect area, std::span<const Constraint> constraints, std::span<Rect> slots);

// Splits `area` left to right with the same rules.
std::vector<Rect> split_horizontal(Rect area, std::initializer_list<Constraint> constraints);

}  // namespace tui
