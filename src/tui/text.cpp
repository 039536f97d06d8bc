#include "tui/text.hpp"

#include "tui/width.hpp"

namespace tui {

std::size_t Line::width() const {
  std::size_t total = 0;
  for (const Span& span : spans)
    total += text_width(span.text);
  return total;
}

LineWriter::LineWriter(Rect area, Buffer& buffer)
    : buffer_(&buffer), area_(area.intersection(buffer.area())), x_(area_.x) {}

void LineWriter::add(std::string_view text, const Style& style) {
  if (cut_ || area_.empty())
    return;
  const FittedText drawn =
      buffer_->draw_text(x_, area_.y, text, style, static_cast<std::uint16_t>(area_.right() - x_));
  x_ = static_cast<std::uint16_t>(x_ + drawn.width);
  // Once a span is cut the line ends there: a later narrow span must not
  // fill the cell a wide character was left out of.
  cut_ = drawn.text.size() < text.size();
}

void render_line(const Line& line, Rect area, Buffer& buffer) {
  LineWriter writer(area, buffer);
  for (const Span& span : line.spans)
    writer.add(span.text, span.style);
}

void render_lines(std::span<const Line> lines, Rect area, Buffer& buffer) {
  area = area.intersection(buffer.area());
  for (std::uint16_t row = 0; row < area.height && row < lines.size(); ++row) {
    render_line(lines[row], {area.x, static_cast<std::uint16_t>(area.y + row), area.width, 1},
                buffer);
  }
}

}  // namespace tui
