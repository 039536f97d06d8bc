/*
 * Draws frames into a memory backend and copies the result out as cells and as text lines, so a
 * Screen stays valid after its rig is gone.
 */
#include "support/screen.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "tui/width.hpp"
#include "ui/frame.hpp"

namespace scanner::testing {

int Screen::column_of(std::uint16_t y, const std::string& text) const {
  const std::string& line = lines.at(y);
  const auto at = line.find(text);
  if (at == std::string::npos)
    return -1;
  // Converts a byte offset to a column: behind a three-byte character one cell wide and a space,
  // text found at byte 4 is in column 2.
  return static_cast<int>(tui::text_width(std::string_view(line).substr(0, at)));
}

ScreenRig::ScreenRig(std::uint16_t columns, std::uint16_t rows)
    : backend_(std::make_unique<tui::TestBackend>(tui::Size{columns, rows})) {
  auto terminal = tui::Terminal::create(*backend_);
  if (!terminal) {
    // A constructor has no result to return, so the failure is recorded and terminal_ stays null;
    // draw then returns a screen without lines.
    ADD_FAILURE() << "terminal: " << terminal.error().message();
    return;
  }
  terminal_ = std::make_unique<tui::Terminal>(std::move(terminal).value());
}

Screen ScreenRig::draw(const SharedMarketState& shared) {
  Screen screen;
  if (!terminal_)
    return screen;
  const auto drawn = draw_frame(*terminal_, shared, backend_->size());
  if (!drawn)
    ADD_FAILURE() << "draw_frame: " << drawn.error().message();
  screen.cells = backend_->screen();
  for (std::uint16_t y = 0; y < screen.cells.area().height; ++y) {
    screen.lines.push_back(backend_->row_text(y));
  }
  return screen;
}

Screen render_screen(MarketState state, std::uint16_t columns, std::uint16_t rows) {
  ScreenRig rig(columns, rows);
  return rig.draw(std::make_shared<Mutex<MarketState>>(std::move(state)));
}

}  // namespace scanner::testing
