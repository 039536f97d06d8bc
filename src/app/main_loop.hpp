#pragma once
// The program's one long-running loop: draw, wait briefly for input, apply a
// key, again.

#include <chrono>
#include <cstdint>
#include <functional>
#include <system_error>

#include "app/app_error.hpp"
#include "common/expected.hpp"
#include "feed/market_state.hpp"
#include "tui/backend.hpp"
#include "tui/input_reader.hpp"
#include "tui/terminal.hpp"

namespace scanner {

// The longest wait for input in one turn, and so the redraw cadence when idle:
// feed changes show up at the next turn.
inline constexpr std::chrono::milliseconds EVENT_WAIT{100};
// Rows per page when the terminal's size cannot be read.
inline constexpr std::uint64_t FALLBACK_PAGE_SIZE = 20;

// The table's height on a terminal of the given size: its rows less those
// around the table, 0 on a short terminal.
std::uint64_t page_size_for(const Expected<tui::Size, std::error_code>& size);

// Run at the start of every turn, where no frame is being written: the place
// for the process to stop and continue. Its error ends the loop.
using BetweenFrames = std::function<Expected<Ok, AppError>()>;

// Turns until a key asks to quit (success) or drawing or reading input fails.
// Each turn: `between_frames` (if any), the size read once from
// `size_source` (the terminal's backend) for the page size and the frame, one
// frame, a wait of up to EVENT_WAIT, and a key event handed to handle_key
// under the state's lock; other events (mouse, focus, paste, resize) are
// dropped.
Expected<Ok, AppError> run_main_loop(tui::Terminal& terminal, tui::Backend& size_source,
                                     tui::InputReader& input, const SharedMarketState& state,
                                     const BetweenFrames& between_frames = nullptr);

}  // namespace scanner
