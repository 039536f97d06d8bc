/*
 * Adapts the painters, which write spans to a sink, into functions that return values a test can
 * compare. For whole lines, a LineCollector is pointed at an empty Line, handed to the painter,
 * and the filled Line is returned. For single cells, formatted lets an append function fill a
 * CellText and copies the text out.
 */
#pragma once
// The texts the frame's painters write, collected as Lines and strings for
// the tests to compare: the program writes them straight into the screen.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tui/text.hpp"
#include "ui/format.hpp"
#include "ui/header.hpp"
#include "ui/key_hints.hpp"
#include "ui/tab_bar.hpp"

namespace scanner {

// Collects spans into a Line.
class LineCollector final : public tui::SpanSink {
 public:
  // Keeps a pointer to the caller's Line, so that Line must outlive the collector.
  explicit LineCollector(tui::Line& line) : line_(&line) {}
  void add(std::string_view text, const tui::Style& style) override {
    // The view is copied into an owned string, so the painter may reuse its buffer after the call.
    line_->spans.push_back({std::string(text), style});
  }

 private:
  tui::Line* line_;
};

inline std::array<tui::Line, 4> summary_lines(const MarketSummary& summary, bool connected) {
  std::array<tui::Line, 4> lines;
  // Collector i feeds line i; the painter receives the four sinks in the same order as the
  // returned array.
  std::array<LineCollector, 4> collectors{LineCollector(lines[0]), LineCollector(lines[1]),
                                          LineCollector(lines[2]), LineCollector(lines[3])};
  write_summary_lines(summary, connected,
                      {&collectors[0], &collectors[1], &collectors[2], &collectors[3]});
  return lines;
}

inline tui::Line tab_bar_line(const ViewState& view) {
  tui::Line line;
  LineCollector collector(line);
  write_tab_bar(view, collector);
  return line;
}

inline tui::Line key_hints_line(std::uint64_t scroll_offset, std::uint64_t row_count) {
  tui::Line line;
  LineCollector collector(line);
  write_key_hints(scroll_offset, row_count, collector);
  return line;
}

// A number cell's text as a string.
template <class Append, class Value>
std::string formatted(Append append, const Value& value) {
  CellText text;
  append(text, value);
  // The copy is needed because the view refers to the local CellText, which ends with this call.
  return std::string(text.view());
}

inline std::string format_price(double value) {
  return formatted(append_price, value);
}
// Stays optional so that a missing value reaches append_change instead of turning into 0.
inline std::string format_change(std::optional<double> value) {
  return formatted(append_change, value);
}
inline std::string format_count(std::int64_t value) {
  return formatted(append_count, value);
}
inline std::string format_dollars(double value) {
  return formatted(append_dollars, value);
}
inline std::string format_ratio(std::optional<double> value) {
  return formatted(append_ratio, value);
}

}  // namespace scanner
