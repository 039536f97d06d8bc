#include "feed/market_state.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "feed/encode_ws_message.hpp"
#include "feed/ws_message.hpp"

namespace scanner {
namespace {

// The high of day and dollar volume follow `last`, so rows of one symbol with different prices
// differ in three fields, and a partly replaced row cannot equal the expected one.
SymbolRow row(std::string sym, double last, std::optional<double> chg = 1.0) {
  return SymbolRow{.sym = std::move(sym), .last = last, .chg = chg, .hod = last, .dvol = last};
}

// The numbers agree with each other: from 1 to 2 is a change of 100 percent.
AhRow ah_row(std::string sym) {
  return AhRow{.sym = std::move(sym), .last = 2, .prev = 1, .chg = 100};
}

std::string snapshot(std::vector<SymbolRow> rows) {
  return encode_ws_message(Snapshot{std::move(rows)});
}
std::string update(std::vector<SymbolRow> rows) {
  return encode_ws_message(Update{std::move(rows)});
}
std::string after_hours(std::vector<AhRow> rows) {
  return encode_ws_message(AfterHoursGainers{std::move(rows)});
}

// The rows as an ordered map, for comparing whole pictures.
std::map<std::string, SymbolRow> rows_of(const SharedMarketState& shared) {
  // Held until the returned map is built, so the key check and the copy see the same rows.
  auto state = shared->lock();
  for (const auto& [key, stored] : state->rows)
    EXPECT_EQ(key, stored.sym);
  return {state->rows.begin(), state->rows.end()};
}

// Symbols only, in stored order: the cases check which entries are present and how they are
// ordered, not their prices.
std::vector<std::string> after_hours_of(const SharedMarketState& shared) {
  std::vector<std::string> syms;
  for (const auto& ah : shared->lock()->after_hours)
    syms.push_back(ah.sym);
  return syms;
}

// `messages` are applied in order to one state. `rows` may be listed in any order but needs
// distinct symbols, while `after_hours` must match in order too.
struct Case {
  std::string name;
  std::vector<std::string> messages;
  std::vector<SymbolRow> rows;
  std::vector<std::string> after_hours;
};

// In the last case D is stored at 4, dropped from sight by no message, then sent again at 6
// between two new symbols; the result must hold D at 6 and nothing of A, B or C. The undecodable
// update names A without its required fields, so A must keep its price of 1 and the next update
// must still apply.
TEST(ApplyFeedMessage, Sequences) {
  const std::vector<Case> cases = {
      {"update upserts over a snapshot",
       {snapshot({row("A", 1), row("B", 2)}), update({row("B", 3), row("C", 4)})},
       {row("A", 1), row("B", 3), row("C", 4)},
       {}},
      {"a snapshot replaces everything",
       {snapshot({row("A", 1), row("B", 2)}), snapshot({row("C", 4)})},
       {row("C", 4)},
       {}},
      {"an empty snapshot empties the rows only",
       {after_hours({ah_row("X")}), snapshot({row("A", 1)}), snapshot({})},
       {},
       {"X"}},
      {"the later duplicate of a snapshot wins",
       {snapshot({row("A", 1), row("A", 2)})},
       {row("A", 2)},
       {}},
      {"an update adds unknown symbols", {update({row("A", 1)})}, {row("A", 1)}, {}},
      {"an update replaces whole rows",
       {snapshot({row("A", 1, 5.0)}), update({row("A", 1, std::nullopt)})},
       {row("A", 1, std::nullopt)},
       {}},
      {"an undecodable text between updates changes nothing",
       {update({row("A", 1)}), R"({"type":"update","symbols":[{"sym":"A"}]})",
        update({row("B", 2)})},
       {row("A", 1), row("B", 2)},
       {}},
      {"a ping changes nothing",
       {snapshot({row("A", 1)}), R"({"type":"ping"})"},
       {row("A", 1)},
       {}},
      {"after-hours lists replace each other and leave the rows",
       {snapshot({row("A", 1)}), after_hours({ah_row("X"), ah_row("Y")}), after_hours({})},
       {row("A", 1)},
       {}},
      {"after-hours keeps message order",
       {after_hours({ah_row("Y"), ah_row("X"), ah_row("Z")})},
       {},
       {"Y", "X", "Z"}},
      {"a snapshot smaller and then larger than the last",
       {snapshot({row("A", 1), row("B", 2), row("C", 3)}), snapshot({row("D", 4)}),
        snapshot({row("E", 5), row("D", 6), row("F", 7)})},
       {row("D", 6), row("E", 5), row("F", 7)},
       {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // A new state for each case, so no rows carry over from the case before.
    const auto shared = make_shared_market_state(50);
    for (const auto& message : test.messages)
      apply_feed_message(shared, message);
    std::map<std::string, SymbolRow> expected;
    for (const auto& stored : test.rows)
      expected.emplace(stored.sym, stored);
    EXPECT_EQ(rows_of(shared), expected);
    EXPECT_EQ(after_hours_of(shared), test.after_hours);
  }
}

TEST(ApplyFeedMessage, TouchesNothingButTheMarketPicture) {
  const auto shared = make_shared_market_state(25);
  {
    // The block ends this access before the messages below are applied to the same state.
    auto state = shared->lock();
    state->connected = true;
    // Every value differs from those of a new state, so a message that reset the view would show
    // up below.
    state->view =
        ViewState{.active_tab = 3, .scroll_offset = 7, .search_text = "ab", .search_mode = true};
  }
  apply_feed_message(shared, snapshot({row("A", 1)}));
  apply_feed_message(shared, after_hours({ah_row("X")}));
  auto state = shared->lock();
  EXPECT_TRUE(state->connected);
  EXPECT_EQ(state->max_rows, 25u);
  EXPECT_EQ(state->view.active_tab, 3);
  EXPECT_EQ(state->view.scroll_offset, 7u);
  EXPECT_EQ(state->view.search_text, "ab");
  EXPECT_TRUE(state->view.search_mode);
}

// Only the row limit comes from the argument.
TEST(NewMarketState, StartsEmpty) {
  const MarketState state = new_market_state(42);
  EXPECT_TRUE(state.rows.empty());
  EXPECT_TRUE(state.after_hours.empty());
  EXPECT_FALSE(state.connected);
  EXPECT_EQ(state.max_rows, 42u);
  EXPECT_EQ(state.view.active_tab, 0);
  EXPECT_EQ(state.view.scroll_offset, 0u);
  EXPECT_EQ(state.view.search_text, "");
  EXPECT_FALSE(state.view.search_mode);
}

}  // namespace
}  // namespace scanner
