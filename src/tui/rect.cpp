#include "tui/rect.hpp"

#include <algorithm>

namespace tui {

namespace {

// Sizes along one axis of `total` cells: lengths first, in order, then the
// rest shared among fills by weight. Rounding is spread by cumulative share,
// so the sizes of the fills always add up to what was left for them.
std::vector<std::uint16_t> share_out(std::uint16_t total,
                                     std::initializer_list<Constraint> constraints) {
  std::vector<std::uint16_t> sizes;
  sizes.reserve(constraints.size());
  std::uint32_t remaining = total;
  std::uint64_t total_weight = 0;
  for (const Constraint& constraint : constraints) {
    if (constraint.kind == Constraint::Kind::Length) {
      const auto size = std::min<std::uint32_t>(constraint.value, remaining);
      remaining -= size;
      sizes.push_back(static_cast<std::uint16_t>(size));
    } else {
      total_weight += constraint.value;
      sizes.push_back(0);
    }
  }
  if (total_weight == 0)
    return sizes;

  std::uint64_t weight_so_far = 0;
  std::uint64_t given_so_far = 0;
  auto size = sizes.begin();
  for (const Constraint& constraint : constraints) {
    if (constraint.kind == Constraint::Kind::Fill) {
      weight_so_far += constraint.value;
      const std::uint64_t due = remaining * weight_so_far / total_weight;
      *size = static_cast<std::uint16_t>(due - given_so_far);
      given_so_far = due;
    }
    ++size;
  }
  return sizes;
}

}  // namespace

std::vector<Rect> split_vertical(Rect area, std::initializer_list<Constraint> constraints) {
  std::vector<Rect> slots;
  slots.reserve(constraints.size());
  std::uint16_t y = area.y;
  for (const std::uint16_t height : share_out(area.height, constraints)) {
    slots.push_back({area.x, y, area.width, height});
    y = static_cast<std::uint16_t>(y + height);
  }
  return slots;
}

std::vector<Rect> split_horizontal(Rect area, std::initializer_list<Constraint> constraints) {
  std::vector<Rect> slots;
  slots.reserve(constraints.size());
  std::uint16_t x = area.x;
  for (const std::uint16_t width : share_out(area.width, constraints)) {
    slots.push_back({x, area.y, width, area.height});
    x = static_cast<std::uint16_t>(x + width);
  }
  return slots;
}

}  // namespace tui
