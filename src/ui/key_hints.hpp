#pragma once
// The row below the table: the keys, and the position of the top row shown.

#include <cstdint>

#include "tui/buffer.hpp"
#include "tui/rect.hpp"
#include "tui/text.hpp"

namespace scanner {

// The row's spans in order, each to `out` as its text is built.
void write_key_hints(std::uint64_t scroll_offset, std::uint64_t row_count, tui::SpanSink& out);

void draw_key_hints(std::uint64_t scroll_offset, std::uint64_t row_count, tui::Rect area,
                    tui::Buffer& buffer);

}  // namespace scanner
