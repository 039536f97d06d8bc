/*
 * Sends key events to `handle_key` on a market state built in memory and compares the view state
 * they leave. The main test is a table: each case gives a row count, a page size, the view before,
 * the keys, and the view and quit result expected after. Small builders write the events and
 * views, and one loop runs each case on a fresh state. A second test checks that scrolling is
 * bounded by the rows the search keeps, not by the rows stored.
 */
#include "app/keys.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace scanner {
namespace {

using tui::KeyCode;
using tui::KeyEvent;

KeyEvent ch(char32_t c) {
  return {.code = KeyCode::Char, .ch = c};
}
// Control is a flag beside the plain letter, so one event can quit in normal mode and type "c" in
// search mode.
KeyEvent ctrl(char32_t c) {
  return {.code = KeyCode::Char, .ch = c, .modifiers = {.control = true}};
}
KeyEvent alt(char32_t c) {
  return {.code = KeyCode::Char, .ch = c, .modifiers = {.alt = true}};
}
KeyEvent key(KeyCode code) {
  return {.code = code};
}

constexpr auto MAX = std::numeric_limits<std::uint64_t>::max();

// The price matters: the live views leave out rows without a price above 0, so an unpriced row
// would not count towards the scroll bound.
void add_priced_row(MarketState& state, std::string sym) {
  SymbolRow row;
  row.sym = sym;
  row.last = 1.0;
  state.rows.emplace(std::move(row));
}

// A market whose first tab (every priced row) holds `count` rows.
MarketState market_with_rows(std::size_t count) {
  MarketState state = new_market_state(1000);
  for (std::size_t i = 0; i < count; ++i) {
    // Numbered symbols keep the rows distinct.
    add_priced_row(state, "S" + std::to_string(i));
  }
  return state;
}

struct KeyCase {
  const char* name;
  std::size_t rows;
  // Height of a page in rows; the last offset is `rows` less this, not below 0: 30 - 24 = 6.
  std::uint64_t page_size;
  ViewState before;
  std::vector<KeyEvent> keys;
  ViewState after;
  // Whether at least one of the keys asks to quit.
  bool quits = false;
};

ViewState view(std::uint8_t tab, std::uint64_t offset, std::string text, bool search_mode) {
  ViewState view;
  view.active_tab = tab;
  view.scroll_offset = offset;
  view.search_text = std::move(text);
  view.search_mode = search_mode;
  return view;
}
// Normal mode without search text. The offset comes first here, the tab second, unlike in `view`:
// `at(0, 2)` is the top of the third tab.
ViewState at(std::uint64_t offset, std::uint8_t tab = 0) {
  return view(tab, offset, "", false);
}
ViewState searching(std::string text, std::uint64_t offset = 0) {
  return view(0, offset, std::move(text), true);
}
ViewState filtered(std::string text, std::uint64_t offset = 0, std::uint8_t tab = 0) {
  return view(tab, offset, std::move(text), false);
}

TEST(HandleKey, ChangesTheViewStateAsTheKeyMapsSay) {
  // With 30 rows and a page of 24, eight Downs stop at 6. With 10 rows the last offset is 0, so
  // Down from a stale 6 falls to 0, while Up just subtracts one and gives 5. A page size of 0 puts
  // the last offset at 10, the row count itself. Paging up by `MAX` from 5 must stop at 0, where
  // plain unsigned subtraction would wrap to 6. Among the typed values, 0xD800 is a surrogate and
  // 0x110000 lies past the last code point, so neither has a UTF-8 form.
  const std::vector<KeyCase> cases = {
      // Scrolling is bounded by the view's last page.
      {"down stops at the last offset", 30, 24, at(0), std::vector(8, key(KeyCode::Down)), at(6)},
      {"j scrolls like down", 30, 24, at(0), {ch('j'), ch('j')}, at(2)},
      {"page down goes straight to the last offset",
       30,
       24,
       at(0),
       {key(KeyCode::PageDown)},
       at(6)},
      {"page up returns to the top", 30, 24, at(6), {key(KeyCode::PageUp)}, at(0)},
      {"up after the view shrank lowers by one", 10, 24, at(6), {key(KeyCode::Up)}, at(5)},
      {"k scrolls like up", 10, 24, at(6), {ch('k')}, at(5)},
      {"down after the view shrank pulls back", 10, 24, at(6), {key(KeyCode::Down)}, at(0)},
      {"page down after the view shrank pulls back",
       10,
       24,
       at(6),
       {key(KeyCode::PageDown)},
       at(0)},
      {"an empty view does not scroll",
       0,
       24,
       at(0),
       {key(KeyCode::Down), key(KeyCode::PageDown)},
       at(0)},
      {"up at the top stays", 5, 2, at(0), {key(KeyCode::Up), key(KeyCode::PageUp)}, at(0)},
      {"page size 0 pages nowhere",
       10,
       0,
       at(3),
       {key(KeyCode::PageDown), key(KeyCode::PageUp)},
       at(3)},
      {"page size 0 lets down reach the row count",
       10,
       0,
       at(9),
       {key(KeyCode::Down), key(KeyCode::Down)},
       at(10)},
      {"paging saturates", 30, MAX, at(MAX - 1), {key(KeyCode::PageDown)}, at(0)},
      {"paging up saturates", 30, MAX, at(5), {key(KeyCode::PageUp)}, at(0)},
      {"modifiers do not change scrolling",
       30,
       24,
       at(0),
       {{.code = KeyCode::Down, .modifiers = {.shift = true}}},
       at(1)},
      {"released keys count too",
       30,
       24,
       at(0),
       {{.code = KeyCode::Down, .kind = tui::KeyKind::Release}},
       at(1)},

      // Tabs.
      {"a digit selects its tab", 30, 24, at(4), {ch('3')}, at(0, 2)},
      {"9 selects the after-hours tab without data", 30, 24, at(0), {ch('9')}, at(0, 8)},
      {"the shown tab's digit scrolls to the top", 30, 24, at(4, 0), {ch('1')}, at(0, 0)},
      {"a tab change keeps the search text",
       30,
       24,
       filtered("ab", 3),
       {ch('2')},
       filtered("ab", 0, 1)},

      // Search.
      {"slash then text", 30, 24, at(4), {ch('/'), ch('a'), ch('b'), ch('c')}, searching("abc")},
      {"enter keeps the text", 30, 24, searching("abc"), {key(KeyCode::Enter)}, filtered("abc")},
      {"esc in normal mode empties the text",
       30,
       24,
       filtered("abc", 3),
       {key(KeyCode::Esc)},
       at(0)},
      {"esc in search mode empties the text", 30, 24, searching("abc"), {key(KeyCode::Esc)}, at(0)},
      {"slash while filtered starts afresh",
       30,
       24,
       filtered("abc", 2),
       {ch('/'), ch('x')},
       searching("x")},
      {"search mode types q, digits and slash",
       30,
       24,
       searching(""),
       {ch('q'), ch('1'), ch('/')},
       searching("q1/")},
      {"control+c and alt+x are typed",
       30,
       24,
       searching(""),
       {ctrl('c'), alt('x')},
       searching("cx")},
      {"typed characters are kept as UTF-8",
       30,
       24,
       searching(""),
       {ch(U'é'), ch(U'😀'), ch(U'ß')},
       searching("é😀ß")},
      {"a value that is no character is not typed",
       30,
       24,
       searching("a"),
       {ch(char32_t{0xD800}), ch(char32_t{0x110000})},
       searching("a")},
      {"backspace removes one whole character",
       30,
       24,
       searching("aé"),
       {key(KeyCode::Backspace)},
       searching("a")},
      {"backspace removes a four-byte character",
       30,
       24,
       searching("a😀"),
       {key(KeyCode::Backspace)},
       searching("a")},
      {"backspace on empty text only resets the offset",
       30,
       24,
       searching("", 4),
       {key(KeyCode::Backspace)},
       searching("", 0)},
      {"search mode does not scroll",
       30,
       24,
       searching("a"),
       {key(KeyCode::Down), key(KeyCode::PageDown), key(KeyCode::Tab)},
       searching("a")},

      // Quitting, and keys that do nothing.
      {"q quits", 30, 24, at(2), {ch('q')}, at(2), true},
      {"control+c quits", 30, 24, at(2), {ctrl('c')}, at(2), true},
      {"unmapped keys do nothing",
       30,
       24,
       at(2),
       {ch('c'), ch('Q'), ch('0'), key(KeyCode::Enter), key(KeyCode::Backspace), key(KeyCode::Left),
        key(KeyCode::Right), key(KeyCode::Home), key(KeyCode::End), key(KeyCode::Tab),
        key(KeyCode::Delete), key(KeyCode::Insert), key(KeyCode::F)},
       at(2)},
  };

  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    MarketState state = market_with_rows(c.rows);
    state.view = c.before;
    bool quit = false;
    for (const KeyEvent& k : c.keys) {
      // `handle_key` stands on the left of `||` so that it still runs for keys after one that
      // quit.
      quit = handle_key(k, state, c.page_size) || quit;
    }
    EXPECT_EQ(quit, c.quits);
    EXPECT_EQ(state.view.active_tab, c.after.active_tab);
    EXPECT_EQ(state.view.scroll_offset, c.after.scroll_offset);
    EXPECT_EQ(state.view.search_text, c.after.search_text);
    EXPECT_EQ(state.view.search_mode, c.after.search_mode);
  }
}

TEST(HandleKey, BoundsScrollingByTheFilteredView) {
  // Ten rows, of which the search keeps two; the page is one row high.
  MarketState state = market_with_rows(8);
  add_priced_row(state, "ZZA");
  add_priced_row(state, "ZZB");
  // Lower-case typing finds the upper-case symbols, since the search text is upper-cased before it
  // is compared.
  for (char32_t c : {U'/', U'z', U'z'}) {
    handle_key(ch(c), state, 1);
  }
  // Enter has to come first: in search mode Down does not scroll.
  handle_key(key(KeyCode::Enter), state, 1);
  for (int i = 0; i < 5; ++i) {
    handle_key(key(KeyCode::Down), state, 1);
  }
  // Two matching rows less a page of one leave 1 as the last offset; bounded by all ten rows, five
  // Downs would reach 5.
  EXPECT_EQ(state.view.scroll_offset, 1u);
}

}  // namespace
}  // namespace scanner
