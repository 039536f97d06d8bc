#pragma once
// Frames drawn through the real terminal machinery into memory, for tests
// that look at the whole screen.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "feed/market_state.hpp"
#include "tui/backend.hpp"
#include "tui/buffer.hpp"
#include "tui/style.hpp"
#include "tui/terminal.hpp"
#include "tui/test_backend.hpp"

namespace scanner::testing {

// One drawn screen.
struct Screen {
  tui::Buffer cells;
  std::vector<std::string> lines;  // one per row, as the terminal shows it

  tui::Style style_at(std::uint16_t x, std::uint16_t y) const { return cells.at(x, y).style(); }
  // The column where `text` first starts on row `y`, counted in cells; -1 if absent.
  int column_of(std::uint16_t y, const std::string& text) const;
};

// A terminal of a given size in memory, drawing frames with `draw_frame`.
class ScreenRig {
 public:
  ScreenRig(std::uint16_t columns, std::uint16_t rows);

  // Draws one frame from `shared` and returns the screen as it then stands.
  Screen draw(const SharedMarketState& shared);

  tui::TestBackend& backend() { return *backend_; }

 private:
  std::unique_ptr<tui::TestBackend> backend_;  // stable address for the terminal
  std::unique_ptr<tui::Terminal> terminal_;
};

// One frame of `state` on a fresh terminal of `columns` x `rows`.
Screen render_screen(MarketState state, std::uint16_t columns, std::uint16_t rows);

}  // namespace scanner::testing
