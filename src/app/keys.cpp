/*
 * Translates key events into changes of the view state. The search flag in that state decides who
 * handles a key: one handler edits the search text, the other first reduces the key to a command
 * and then carries it out. Both work in place, so the next key is judged by what the last one
 * left. Only the quit command makes the result true.
 */
#include "app/keys.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "common/utf8.hpp"
#include "ui/view.hpp"

namespace scanner {
namespace {

// A scalar value the search text can hold: surrogates and values past
// U+10FFFF would make it invalid UTF-8.
bool is_scalar_value(char32_t ch) {
  return ch <= 0x10FFFF && (ch < 0xD800 || ch > 0xDFFF);
}

// The furthest the table can scroll: the view's last page starts there.
std::uint64_t last_offset(const MarketState& state, std::uint64_t page_size) {
  // With 120 rows and a page of 50 the last offset is 70; with 30 rows the test avoids an unsigned
  // wrap and gives 0.
  const std::uint64_t rows = view_row_count(state);
  return rows > page_size ? rows - page_size : 0;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  // Compares b with the room left above a, because a + b itself could already have wrapped.
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  return b > max - a ? max : a + b;
}

std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) {
  return a > b ? a - b : 0;
}

void handle_search_key(const tui::KeyEvent& key, ViewState& view) {
  switch (key.code) {
    case tui::KeyCode::Char:
      if (is_scalar_value(key.ch)) {
        append_utf8(view.search_text, key.ch);
        view.scroll_offset = 0;
      }
      return;
    case tui::KeyCode::Backspace:
      // Needs a length of 0 for empty text: the subtraction is unsigned, and a larger length would
      // wrap to a huge size.
      view.search_text.resize(view.search_text.size() - last_utf8_char_length(view.search_text));
      view.scroll_offset = 0;
      return;
    // Enter keeps the text and only gives the keys back to normal mode; Esc below drops the text
    // too.
    case tui::KeyCode::Enter:
      view.search_mode = false;
      return;
    case tui::KeyCode::Esc:
      view.search_mode = false;
      view.search_text.clear();
      view.scroll_offset = 0;
      return;
    default:
      return;
  }
}

// The normal-mode commands. Modifiers do not matter, except that "c" quits
// only with Control.
enum class NormalCommand {
  None,
  SelectTab,
  LineUp,
  LineDown,
  PageUp,
  PageDown,
  StartSearch,
  ClearSearch,
  Quit
};

NormalCommand normal_command(const tui::KeyEvent& key) {
  switch (key.code) {
    case tui::KeyCode::Up:
      return NormalCommand::LineUp;
    case tui::KeyCode::Down:
      return NormalCommand::LineDown;
    case tui::KeyCode::PageUp:
      return NormalCommand::PageUp;
    case tui::KeyCode::PageDown:
      return NormalCommand::PageDown;
    case tui::KeyCode::Esc:
      return NormalCommand::ClearSearch;
    case tui::KeyCode::Char:
      break;
    default:
      return NormalCommand::None;
  }
  if (key.ch >= U'1' && key.ch <= U'9') {
    return NormalCommand::SelectTab;
  }
  switch (key.ch) {
    case U'k':
      return NormalCommand::LineUp;
    case U'j':
      return NormalCommand::LineDown;
    case U'/':
      return NormalCommand::StartSearch;
    case U'q':
      return NormalCommand::Quit;
    case U'c':
      return key.modifiers.control ? NormalCommand::Quit : NormalCommand::None;
    default:
      return NormalCommand::None;
  }
}

bool handle_normal_key(const tui::KeyEvent& key, MarketState& state, std::uint64_t page_size) {
  ViewState& view = state.view;
  switch (normal_command(key)) {
    case NormalCommand::None:
      break;
    case NormalCommand::SelectTab:
      // Tabs count from 0: '1' gives 0 and '9' gives 8.
      view.active_tab = static_cast<std::uint8_t>(key.ch - U'1');
      view.scroll_offset = 0;
      break;
    case NormalCommand::LineUp:
      view.scroll_offset = saturating_sub(view.scroll_offset, 1);
      break;
    case NormalCommand::LineDown:
      // The limit also pulls back an offset left from a longer list: at 90, with 60 rows and a
      // page of 20, one step down lands on 40.
      view.scroll_offset =
          std::min(saturating_add(view.scroll_offset, 1), last_offset(state, page_size));
      break;
    case NormalCommand::PageUp:
      view.scroll_offset = saturating_sub(view.scroll_offset, page_size);
      break;
    case NormalCommand::PageDown:
      view.scroll_offset =
          std::min(saturating_add(view.scroll_offset, page_size), last_offset(state, page_size));
      break;
    case NormalCommand::StartSearch:
      view.search_mode = true;
      view.search_text.clear();
      view.scroll_offset = 0;
      break;
    case NormalCommand::ClearSearch:
      view.search_text.clear();
      view.scroll_offset = 0;
      break;
    case NormalCommand::Quit:
      return true;
  }
  return false;
}

}  // namespace

bool handle_key(const tui::KeyEvent& key, MarketState& state, std::uint64_t page_size) {
  // No key quits from here: 'q' is typed into the text until Enter or Esc ends the search.
  if (state.view.search_mode) {
    handle_search_key(key, state.view);
    return false;
  }
  return handle_normal_key(key, state, page_size);
}

}  // namespace scanner
