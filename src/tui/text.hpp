#pragma once
// Styled text: spans of one style, and lines made of spans.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tui/buffer.hpp"
#include "tui/rect.hpp"
#include "tui/style.hpp"

namespace tui {

struct Span {
  std::string text{};  // UTF-8
  Style style{};
  friend bool operator==(const Span&, const Span&) = default;
};

struct Line {
  std::vector<Span> spans{};
  // Cells the whole line takes.
  std::size_t width() const;
  friend bool operator==(const Line&, const Line&) = default;
};

// Writes `line` into the first row of `area`, left-aligned, cut at the right
// edge, never wrapped; a wide character that does not fit whole is left out.
// Span styles are laid over the cells' styles.
void render_line(const Line& line, Rect area, Buffer& buffer);

// Where a line's spans go, one at a time, as their text is built.
class SpanSink {
 public:
  virtual void add(std::string_view text, const Style& style) = 0;

 protected:
  SpanSink() = default;
  SpanSink(const SpanSink&) = default;
  SpanSink& operator=(const SpanSink&) = default;
  ~SpanSink() = default;
};

// Writes spans one after another into the first row of an area, as
// render_line writes a Line's: for spans whose text is built in place, one
// at a time, with nothing kept.
class LineWriter final : public SpanSink {
 public:
  LineWriter(Rect area, Buffer& buffer);
  // Writes `text` after the spans so far; nothing once one has been cut.
  void add(std::string_view text, const Style& style) override;

 private:
  Buffer* buffer_;
  Rect area_;
  std::uint16_t x_;
  bool cut_ = false;
};

// A paragraph: one line per row of `area` from the top, as many as fit.
void render_lines(std::span<const Line> lines, Rect area, Buffer& buffer);

}  // namespace tui
