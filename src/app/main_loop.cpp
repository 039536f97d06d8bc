/*
 * Runs the screen on the calling thread: each turn settles job control, draws one frame, then
 * waits briefly for a key. The terminal size is read anew each turn, so the page size given to the
 * key handler matches the frame just drawn. A failing step ends the loop with an error naming that
 * step.
 */
#include "app/main_loop.hpp"

#include <variant>

#include "app/keys.hpp"
#include "ui/frame.hpp"
#include "ui/layout.hpp"

namespace scanner {

std::uint64_t page_size_for(const Expected<tui::Size, std::error_code>& size) {
  if (!size) {
    return FALLBACK_PAGE_SIZE;
  }
  const std::uint16_t rows = size->rows;
  // The comparison comes first because the result is unsigned: on a shorter terminal the bare
  // difference would wrap to a huge page.
  return rows > layout::ROWS_AROUND_TABLE ? rows - layout::ROWS_AROUND_TABLE : 0;
}

Expected<Ok, AppError> run_main_loop(tui::Terminal& terminal, tui::Backend& size_source,
                                     tui::InputReader& input, const SharedMarketState& state,
                                     const BetweenFrames& between_frames) {
  for (;;) {
    if (between_frames) {
      if (auto settled = between_frames(); !settled) {
        return settled;
      }
    }

    // Read once for both: the page size and the frame's.
    const auto size = size_source.size();
    const std::uint64_t page_size = page_size_for(size);

    if (auto drawn = draw_frame(terminal, state, size); !drawn) {
      return Unexpected{AppError{"drawing the screen", drawn.error()}};
    }

    auto ready = input.poll(EVENT_WAIT);
    if (!ready) {
      return Unexpected{AppError{"waiting for terminal input", ready.error()}};
    }
    if (!*ready) {
      continue;
    }

    auto event = input.read();
    if (!event) {
      return Unexpected{AppError{"reading terminal input", event.error()}};
    }
    // Only keys do anything; a resize reaches the screen through the
    // terminal's own size check at the next draw.
    const auto* key = std::get_if<tui::KeyEvent>(&*event);
    if (key == nullptr) {
      continue;
    }
    bool quit = false;
    {
      // Locked for the key alone and released before the next turn, which may stop the process or
      // wait for input.
      const auto locked = state->lock();
      quit = handle_key(*key, *locked, page_size);
    }
    if (quit) {
      return Ok{};
    }
  }
}

}  // namespace scanner
