#include "tui/text.hpp"

#include "tui/width.hpp"

namespace tui {

std::size_t Line::width() const {
  std::size_t total = 0;
  for (const Span& span : spans)
    total += text_width(span.text);
  return total;
}

void render_line(const Line& line, Rect area, Buffer& buffer) {
  area = area.intersection(buffer.area());
  if (area.empty())
    return;
  std::uint16_t x = area.x;
  for (const Span& span : line.spans) {
    const FittedText drawn = buffer.draw_text(x, area.y, span.text, span.style,
                                              static_cast<std::uint16_t>(area.right() - x));
    x = static_cast<std::uint16_t>(x + drawn.width);
    // Once a span is cut the line ends there: a later narrow span must not
    // fill the cell a wide character was left out of.
    if (drawn.text.size() < span.text.size())
      break;
  }
}

void render_lines(std::span<const Line> lines, Rect area, Buffer& buffer) {
  area = area.intersection(buffer.area());
  for (std::uint16_t row = 0; row < area.height && row < lines.size(); ++row) {
    render_line(lines[row], {area.x, static_cast<std::uint16_t>(area.y + row), area.width, 1},
                buffer);
  }
}

}  // namespace tui
