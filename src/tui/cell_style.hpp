#pragma once
// A cell's style in seven bytes, so that a cell fits in sixteen.

#include <array>
#include <cstdint>

#include "tui/style.hpp"

namespace tui {

// Holds every field of a Style: equal styles pack to equal bytes and unpack
// to what was packed.
class CellStyle {
 public:
  constexpr CellStyle() = default;
  constexpr explicit CellStyle(const Style& style)
      : fg_{style.fg.r, style.fg.g, style.fg.b},
        bg_{style.bg.r, style.bg.g, style.bg.b},
        attributes_(static_cast<std::uint8_t>(
            kind_bits(style.fg.kind) | kind_bits(style.bg.kind) << BG_KIND_SHIFT |
            (style.bold ? BOLD : 0) | (style.underline ? UNDERLINE : 0))) {}

  constexpr Style unpacked() const {
    return {.fg = {kind_of(attributes_), fg_[0], fg_[1], fg_[2]},
            .bg = {kind_of(attributes_ >> BG_KIND_SHIFT), bg_[0], bg_[1], bg_[2]},
            .bold = (attributes_ & BOLD) != 0,
            .underline = (attributes_ & UNDERLINE) != 0};
  }

  // Lays `over` on top, as Style::patch does.
  constexpr void patch(const CellStyle& over) {
    if ((over.attributes_ & KIND_MASK) != 0) {
      fg_ = over.fg_;
      attributes_ =
          static_cast<std::uint8_t>((attributes_ & ~KIND_MASK) | (over.attributes_ & KIND_MASK));
    }
    if ((over.attributes_ & KIND_MASK << BG_KIND_SHIFT) != 0) {
      bg_ = over.bg_;
      attributes_ = static_cast<std::uint8_t>((attributes_ & ~(KIND_MASK << BG_KIND_SHIFT)) |
                                              (over.attributes_ & KIND_MASK << BG_KIND_SHIFT));
    }
    attributes_ = static_cast<std::uint8_t>(attributes_ | (over.attributes_ & (BOLD | UNDERLINE)));
  }

  friend constexpr bool operator==(const CellStyle&, const CellStyle&) = default;

 private:
  // The attribute byte: the foreground's colour kind in the low two bits,
  // the background's in the next two, then bold and underline.
  static constexpr unsigned KIND_MASK = 0x3;
  static constexpr unsigned BG_KIND_SHIFT = 2;
  static constexpr unsigned BOLD = 0x10;
  static constexpr unsigned UNDERLINE = 0x20;

  static constexpr unsigned kind_bits(Color::Kind kind) {
    return static_cast<unsigned>(kind) & KIND_MASK;
  }
  static constexpr Color::Kind kind_of(unsigned bits) {
    return static_cast<Color::Kind>(bits & KIND_MASK);
  }

  std::array<std::uint8_t, 3> fg_{};  // red, green, blue; an indexed colour's index in red
  std::array<std::uint8_t, 3> bg_{};
  std::uint8_t attributes_ = 0;
};

static_assert(sizeof(CellStyle) == 7);

}  // namespace tui
