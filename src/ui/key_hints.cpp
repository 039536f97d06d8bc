#include "ui/key_hints.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "ui/format.hpp"
#include "ui/palette.hpp"

namespace scanner {

namespace {

struct Hint {
  std::string_view key;
  std::string_view action;
};

constexpr std::array<Hint, 6> HINTS{{
    {"1-9", ":tabs  "},
    {"↑↓jk", ":scroll  "},
    {"PgUp/PgDn", ":page  "},
    {"/", ":search  "},
    {"Esc", ":clear  "},
    {"q", ":quit  "},
}};

// The 1-based position of the top row shown: the window never starts past
// the last row, and the offset may be as large as the word holds.
std::uint64_t top_row_position(std::uint64_t scroll_offset, std::uint64_t row_count) {
  const std::uint64_t next = scroll_offset == std::numeric_limits<std::uint64_t>::max()
                                 ? scroll_offset
                                 : scroll_offset + 1;
  return std::min(next, row_count);
}

}  // namespace

void write_key_hints(std::uint64_t scroll_offset, std::uint64_t row_count, tui::SpanSink& out) {
  for (const Hint& hint : HINTS) {
    out.add(hint.key, palette::HINT_KEY);
    out.add(hint.action, palette::PLAIN);
  }
  out.add(joined(top_row_position(scroll_offset, row_count), "/", row_count).view(),
          palette::ROW_POSITION);
}

void draw_key_hints(std::uint64_t scroll_offset, std::uint64_t row_count, tui::Rect area,
                    tui::Buffer& buffer) {
  tui::LineWriter row(area, buffer);
  write_key_hints(scroll_offset, row_count, row);
}

}  // namespace scanner
