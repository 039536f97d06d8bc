#include "tui/rect.hpp"

#include <algorithm>

namespace tui {

namespace {

// Sizes along one axis of `total` cells: lengths first, in order, then the
// rest shared among fills by weight. Rounding is spread by cumulative share,
// so the sizes of the fills always add up to what was left for them.
// `size_of(i)` is where the size of slot i goes.
template <class SizeOf>
void share_out(std::uint16_t total, std::span<const Constraint> constraints, SizeOf size_of) {
  std::uint32_t remaining = total;
  std::uint64_t total_weight = 0;
  for (std::size_t i = 0; i < constraints.size(); ++i) {
    const Constraint& constraint = constraints[i];
    if (constraint.kind == Constraint::Kind::Length) {
      const auto size = std::min<std::uint32_t>(constraint.value, remaining);
      remaining -= size;
      size_of(i) = static_cast<std::uint16_t>(size);
    } else {
      total_weight += constraint.value;
      size_of(i) = 0;
    }
  }
  if (total_weight == 0)
    return;

  std::uint64_t weight_so_far = 0;
  std::uint64_t given_so_far = 0;
  for (std::size_t i = 0; i < constraints.size(); ++i) {
    const Constraint& constraint = constraints[i];
    if (constraint.kind == Constraint::Kind::Fill) {
      weight_so_far += constraint.value;
      const std::uint64_t due = remaining * weight_so_far / total_weight;
      size_of(i) = static_cast<std::uint16_t>(due - given_so_far);
      given_so_far = due;
    }
  }
}

}  // namespace

void split_vertical_into(Rect area, std::span<const Constraint> constraints,
                         std::span<Rect> slots) {
  share_out(area.height, constraints,
            [&](std::size_t i) -> std::uint16_t& { return slots[i].height; });
  std::uint16_t y = area.y;
  for (std::size_t i = 0; i < constraints.size(); ++i) {
    slots[i].x = area.x;
    slots[i].y = y;
    slots[i].width = area.width;
    y = static_cast<std::uint16_t>(y + slots[i].height);
  }
}

std::vector<Rect> split_vertical(Rect area, std::initializer_list<Constraint> constraints) {
  std::vector<Rect> slots(constraints.size());
  split_vertical_into(area, constraints, slots);
  return slots;
}

std::vector<Rect> split_horizontal(Rect area, std::initializer_list<Constraint> constraints) {
  std::vector<Rect> slots(constraints.size());
  share_out(area.width, constraints,
            [&](std::size_t i) -> std::uint16_t& { return slots[i].width; });
  std::uint16_t x = area.x;
  for (Rect& slot : slots) {
    slot.x = x;
    slot.y = area.y;
    slot.height = area.height;
    x = static_cast<std::uint16_t>(x + slot.width);
  }
  return slots;
}

}  // namespace tui
