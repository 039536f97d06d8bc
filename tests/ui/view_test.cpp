/*
 * Checks which rows the scanner's views show, in what order and how many, by setting the tab,
 * search text and row limit on a market state and reading back the symbols. The small fixed market
 * has hand-written answers, while the larger generated ones are compared with a slow reference
 * ordering computed from the same state. That reference breaks ties by the order in which the
 * state's row map is walked, so both results must come from one state object. The view's row count
 * is checked beside the rows in most of the tests. After-hours rows and the text matching
 * underneath have their own tables of cases.
 */
#include "ui/view.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "market_fixture.hpp"
#include "shortcuts/screen_parts.hpp"
#include "ui/search_match.hpp"
#include "ui/tabs.hpp"

namespace scanner {
namespace {

using ::testing::ElementsAreArray;
using testing::LiveRow;
using testing::market_of;
using testing::symbols_of;

// Every key distinct per tab, so that each order is fully visible.
const std::vector<LiveRow> MARKET = {
    // sym, name, last, chg, vol, gap, tc, hodc, vpm
    {"AAPL", "Apple Inc.", 150, 1.5, 5000, 5.0, 100, 2, 10},
    {"AMD", "Advanced Micro Devices", 100, -9.0, 9000, -7.5, 300, 0, 30},
    {"AMDL", std::nullopt, 10, -2.0, 100, std::nullopt, 50, 5, 5},
    {"Zoom", std::nullopt, 5, std::nullopt, 7000, 1.0, 10, 0, 70},
    {"aapl", std::nullopt, 3, 0.0, 10, -1.2, 20, 1, 1},
    {"APPS", std::nullopt, 2, 0.5, 200, 0.5, 400, 0, 40},
    {"WID", "Applied Widgets", 4, -0.5, 300, 2.0, 30, 0, 3},
    {"STR", "Straße AG", 6, 4.0, 400, -3.0, 60, 3, 60},
    // Unpriced rows belong to no live view, however large their keys.
    {"DEAD", "Dead Corp", 0, 50.0, 1'000'000'000, 99.0, 1'000'000, 9, 1'000'000},
    {"NEG", std::nullopt, -1, -50.0, 1'000'000'000, -99.0, 1'000'000, 9, 1'000'000},
};

TEST(BuildView, FiltersOrdersCutsAndSearches) {
  struct Case {
    const char* name;
    Tab tab;
    std::string search;
    std::uint64_t max_rows;
    std::vector<std::string> expected;
  };
  // Expected lists can be worked out from the market above. Gaps puts AMD (-7.5) before AAPL (5.0)
  // because only the size counts, and AMDL last because its missing gap reads as 0. Searching
  // "app" finds AAPL through "Apple Inc.", APPS through its symbol and WID through "Applied
  // Widgets"; lower-case aapl has no name and its symbol is compared as stored, so it stays out.
  const Case cases[] = {
      {"volume, largest first",
       Tab::Volume,
       "",
       50,
       {"AMD", "Zoom", "AAPL", "STR", "WID", "APPS", "AMDL", "aapl"}},
      {"gainers, no zero or missing change", Tab::Gainers, "", 50, {"STR", "AAPL", "APPS"}},
      {"losers, largest fall first", Tab::Losers, "", 50, {"AMD", "AMDL", "WID"}},
      {"gaps by magnitude, missing gap as 0",
       Tab::Gaps,
       "",
       50,
       {"AMD", "AAPL", "STR", "WID", "aapl", "Zoom", "APPS", "AMDL"}},
      {"active, most trades first",
       Tab::Active,
       "",
       50,
       {"APPS", "AMD", "AAPL", "STR", "AMDL", "WID", "aapl", "Zoom"}},
      {"hod, non-zero counts only", Tab::Hod, "", 50, {"AMDL", "STR", "AAPL", "aapl"}},
      {"volume per minute",
       Tab::VolPerMin,
       "",
       50,
       {"Zoom", "STR", "APPS", "AMD", "AAPL", "AMDL", "WID", "aapl"}},
      {"all in byte order",
       Tab::All,
       "",
       50,
       {"AAPL", "AMD", "AMDL", "APPS", "STR", "WID", "Zoom", "aapl"}},
      {"cut after ordering", Tab::Volume, "", 3, {"AMD", "Zoom", "AAPL"}},
      {"cut to nothing", Tab::All, "", 0, {}},
      {"search by symbol and name, upper-cased", Tab::All, "app", 50, {"AAPL", "APPS", "WID"}},
      {"search keeps the tab's filter and order", Tab::Losers, "m", 50, {"AMD", "AMDL"}},
      {"search upper-cases fully", Tab::All, "ß", 50, {"STR"}},
      {"search matches upper-cased non-ASCII name", Tab::All, "strasse", 50, {"STR"}},
      {"search not found", Tab::Volume, "zzz", 50, {}},
      {"search on a cut view", Tab::All, "a", 2, {"AAPL", "AMD"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new state for each case keeps the tab, search and limit of one case from reaching the
    // next.
    MarketState state = market_of(MARKET, c.max_rows);
    state.view.active_tab = static_cast<std::uint8_t>(c.tab);
    state.view.search_text = c.search;
    const auto view = build_view(state);
    EXPECT_THAT(symbols_of(view), ElementsAreArray(c.expected));
    // The count is taken after filter, search and cut. With search "a" and a limit of 2, six rows
    // of the All tab match, yet the count must be 2.
    EXPECT_EQ(view_row_count(state), c.expected.size());
    // Besides the symbol, the whole row must equal the one stored under that symbol; a symbol that
    // is not in the map makes at() throw and fails the test.
    for (const auto& row : view)
      EXPECT_EQ(row, state.rows.at(row.sym));
  }
}

TEST(BuildView, CutEqualsStableSortOfVisitingOrder) {
  // Many equal keys: the cut must keep exactly the rows that a stable sort of
  // the visiting order puts first.
  std::vector<LiveRow> rows;
  // Volumes run from 0 to 6. Of 300 rows, 42 have volume 6 and 43 have volume 5, so a cut at 50
  // takes all the sixes and only 8 of the fives. The limit therefore falls inside a group of equal
  // keys, where a wrong tie-break shows.
  for (int i = 0; i < 300; ++i) {
    rows.push_back({.sym = "S" + std::to_string(i), .last = 1.0, .vol = i % 7});
  }
  MarketState state = market_of(rows, 50);
  std::vector<const SymbolRow*> expected;
  // Collected in the map's own iteration order, which is what decides between equal volumes. The
  // pointers stay valid only while the state's rows are left unchanged.
  for (const auto& [sym, row] : state.rows)
    expected.push_back(&row);
  std::stable_sort(expected.begin(), expected.end(),
                   [](const SymbolRow* a, const SymbolRow* b) { return a->vol > b->vol; });
  expected.resize(50);

  const auto view = build_view(state);
  // Must stop the test on a mismatch, since the loop below indexes the 50 expected rows by the
  // view's size.
  ASSERT_EQ(view.size(), 50u);
  EXPECT_EQ(view_row_count(state), 50u);
  for (std::size_t i = 0; i < view.size(); ++i)
    EXPECT_EQ(view[i].sym, expected[i]->sym) << i;
}

// The order as the tabs define it, computed the plain way: every passing row
// copied, stable-sorted with the key's own comparison, then cut.
std::vector<std::string> plainly_ordered(const MarketState& state) {
  // The filter, key, direction and use of magnitude come from the tab's own rules, so a change to
  // those rules moves the reference along with the view. Only the hand-written cases pin the rules
  // themselves.
  const TabSpec& rules = tab_spec(tab_at(state.view.active_tab));
  std::vector<const SymbolRow*> kept;
  const std::string upper_search = upper_search_text(state.view.search_text);
  for (const auto& [sym, row] : state.rows) {
    // Three conditions must hold together: the tab's filter, a price above zero, and a match on
    // symbol or name. An empty search matches every row, so no separate path is needed for it.
    if (rules.filter(row) && row.last > 0 && matches_search(upper_search, row.sym, row.name))
      kept.push_back(&row);
  }
  // A missing value sorts as 0.0 and ties with both signed zeros, since neither -0.0 < 0.0 nor the
  // reverse holds. By magnitude, -2.5 and 2.5 tie as well.
  const auto floating = [&rules](const std::optional<double>& value) {
    const double key = value.value_or(0.0);
    return rules.by_magnitude ? std::fabs(key) : key;
  };
  const auto key_less = [&](const SymbolRow* a, const SymbolRow* b) {
    switch (rules.sort_key) {
      case SortKey::Volume:
        return a->vol < b->vol;
      case SortKey::Change:
        return floating(a->chg) < floating(b->chg);
      case SortKey::Gap:
        return floating(a->gap) < floating(b->gap);
      case SortKey::TradeCount:
        return a->tc < b->tc;
      case SortKey::HodCount:
        return a->hodc < b->hodc;
      case SortKey::VolumePerMinute:
        return a->vpm < b->vpm;
      case SortKey::Symbol:
        // Compares bytes as unsigned values over the full stored length. Zero bytes therefore
        // count, giving "A" before "A\0" before "A\0\0", and bytes past ASCII come after all ASCII
        // letters.
        return std::string_view(a->sym) < std::string_view(b->sym);
    }
    return false;
  };
  // Descending order swaps the arguments instead of negating the result. Negation would call equal
  // keys "less" both ways, which breaks the strict ordering std::stable_sort requires; with the
  // swap, ties keep their visiting order in both directions.
  std::stable_sort(kept.begin(), kept.end(), [&](const SymbolRow* a, const SymbolRow* b) {
    return rules.ascending ? key_less(a, b) : key_less(b, a);
  });
  // The minimum keeps resize from growing the list. With an unlimited max_rows it would otherwise
  // add null pointers, which the loop below dereferences.
  kept.resize(std::min<std::size_t>(kept.size(), state.max_rows));
  std::vector<std::string> syms;
  for (const SymbolRow* row : kept)
    syms.push_back(row->sym);
  return syms;
}

TEST(BuildView, EveryTabAgreesWithAPlainStableSortOnAwkwardKeys) {
  // Keys at the edges of their types, signed zeros, many ties, and symbols
  // that share their first eight bytes, hold zero bytes or bytes past ASCII.
  const std::int64_t whole[] = {std::numeric_limits<std::int64_t>::min(), -5, -1, 0, 0, 1, 7, 7,
                                std::numeric_limits<std::int64_t>::max()};
  const double floating[] = {-1e300, -2.5, -0.0, 0.0, 0.0, 4.9e-324, 2.5, 2.5, 1e300};
  const std::uint32_t counts[] = {0, 1, 1, 4, std::numeric_limits<std::uint32_t>::max()};
  // The explicit lengths keep the zero bytes; built from the bare literal, the second and third
  // stems would both be just "A".
  const std::string stems[] = {
      "A",         std::string("A\0", 2), std::string("A\0\0", 3), "ABCDEFGH",
      "ABCDEFGHI", "ABCDEFGHJ",           "ABCDEFGH\xC3\xA9",      "\xC3\x89T",
      "b"};
  std::vector<LiveRow> rows;
  std::uint64_t draw = 88172645463325252ULL;  // xorshift: the same market every run
  // Returns a value from 0 to bound - 1, so bound must not be zero. Each call advances the shared
  // state, which means that adding, removing or reordering a draw changes the whole market after
  // it. The seed must not be zero, as the shifts and xors would then give zero for ever.
  const auto next = [&draw](std::size_t bound) {
    draw ^= draw << 13;
    draw ^= draw >> 7;
    draw ^= draw << 17;
    return static_cast<std::size_t>(draw % bound);
  };
  for (int i = 0; i < 400; ++i) {
    std::optional<double> chg = floating[next(std::size(floating))];
    std::optional<double> gap = floating[next(std::size(floating))];
    // About one row in five loses its change, and separately its gap, so missing values mix with
    // real zeros among the ties.
    if (next(5) == 0)
      chg.reset();
    if (next(5) == 0)
      gap.reset();
    // Symbols are distinct keys; the suffix joins the stem's ties only
    // through the stem's shared prefix.
    std::string sym = stems[next(std::size(stems))];
    // The first nine rows use a bare stem; later ones add a zero byte and their index. The digits
    // after the last zero byte are the index, so no two of the suffixed symbols are equal. The
    // zero byte is built by count because a "\0" literal would append nothing.
    if (i >= static_cast<int>(std::size(stems)))
      sym += std::string(1, '\0') + std::to_string(i);
    // Initialisers in braces are evaluated left to right, so these draws happen in a fixed order.
    // About one row in eight gets price 0 and must be missing from every live tab.
    rows.push_back({.sym = sym,
                    .last = next(8) == 0 ? 0.0 : 1.0,
                    .chg = chg,
                    .vol = whole[next(std::size(whole))],
                    .gap = gap,
                    .tc = whole[next(std::size(whole))],
                    .hodc = counts[next(std::size(counts))],
                    .vpm = whole[next(std::size(whole))]});
  }
  // With a search too: the walk has its own instance for each tab while
  // searching, and more rows than one of its blocks.
  for (const char* search : {"", "bcdefgh"}) {
    for (std::size_t tab = 0; tab < LIVE_TAB_COUNT; ++tab) {
      // The largest value stands for no cut at all, while 1, 7 and 50 end the list within the
      // generated rows.
      for (const std::uint64_t max_rows : {std::uint64_t{1}, std::uint64_t{7}, std::uint64_t{50},
                                           std::numeric_limits<std::uint64_t>::max()}) {
        SCOPED_TRACE(std::string(tab_spec(tab_at(static_cast<std::uint8_t>(tab))).label) + " cut " +
                     std::to_string(max_rows) + " search '" + search + "'");
        MarketState state = market_of(rows, max_rows);
        state.view.active_tab = static_cast<std::uint8_t>(tab);
        // "bcdefgh" begins at the second byte of the four stems that contain "ABCDEFGH", so it
        // matches inside the symbol and not at its start.
        state.view.search_text = search;
        EXPECT_THAT(symbols_of(build_view(state)), ElementsAreArray(plainly_ordered(state)));
      }
    }
  }
}

TEST(BuildView, SearchStopsWhereTheCutIsFullAndAgreesWithAPlainStableSort) {
  // A search visits the candidates in the tab's order until the cut is full.
  // Enough rows that the rarest searches need more than a first share of the
  // candidates; many equal keys; tags in the names that make the cut fill
  // exactly, stay short of it, or match no row or every row.
  std::vector<LiveRow> varied;
  std::uint64_t draw = 2463534242ULL;
  const auto next = [&draw](std::uint64_t bound) {
    draw ^= draw << 13;
    draw ^= draw >> 7;
    draw ^= draw << 17;
    return draw % bound;
  };
  // 7.0 and -7.0 are distinct as signed changes but tie by magnitude, and the missing value ties
  // with both zeros.
  const std::optional<double> changes[] = {std::nullopt, 0.0, -0.0, 1.25, -3.5, 7.0, -7.0, 0.01};
  int exact = 0;
  for (int i = 0; i < 3000; ++i) {
    // Rows 5, 16, 27 and so on are unpriced. Their names still contain "every", so that search
    // matches them too, and only the price check keeps them out.
    const bool priced = i % 11 != 5;
    std::string name = "Row every";
    if (!priced)
      name = "Unpriced every";
    // Multiples of 50 below 3000 give 60 candidates, 5 of them unpriced. The counter stops the
    // remaining 55 at 50, so the matches fill a cut of 50 exactly.
    if (priced && i % 50 == 0 && exact < 50) {
      name += " exact";
      ++exact;
    }
    // Tags 20 rows, of which 907 and 2557 are unpriced. That leaves 18 possible matches, well
    // short of a cut of 50.
    if (i % 150 == 7)
      name += " few";
    // Tags 75 rows, 68 of them priced: rare among 3000, yet enough to overfill a cut of 50.
    if (i % 40 == 3)
      name += " sparse";
    // The row index after the dot makes each symbol unique even when the drawn number repeats. A
    // third of the rows share the eight bytes "SYMBOLXY", so their order rests on what follows.
    // The cast of the last draw turns its upper half negative, which gives volume per minute both
    // signs.
    varied.push_back({.sym = (i % 3 == 0 ? "SYMBOLXY" : "S") + std::to_string(next(100'000)) + "." +
                             std::to_string(i),
                      .name = name,
                      .last = priced ? 1.0 : 0.0,
                      .chg = changes[next(std::size(changes))],
                      .vol = static_cast<std::int64_t>(next(1000)),
                      .gap = changes[next(std::size(changes))],
                      .tc = static_cast<std::int64_t>(next(50)) - 25,
                      .hodc = static_cast<std::uint32_t>(next(4)),
                      .vpm = static_cast<std::int64_t>(next(~std::uint64_t{0}))});
  }
  ASSERT_EQ(exact, 50);
  // Every key the same, and symbols alike in their first eight bytes: the
  // order is the whole symbols' or the visiting order alone.
  std::vector<LiveRow> tied;
  for (int i = 0; i < 1500; ++i) {
    // Numbers fall from 1500 to 1 as rows are added, so byte order differs from insertion order.
    // It is not numeric either: "ABCDEFGH10" comes before "ABCDEFGH2". The name "Tie" goes to 215
    // rows, more than a cut of 50 takes.
    tied.push_back({.sym = "ABCDEFGH" + std::to_string(1500 - i),
                    .name = i % 7 == 0 ? "Tie" : "Other",
                    .chg = 1.5,
                    .vol = 7,
                    .gap = -2.0,
                    .tc = 3,
                    .hodc = 2,
                    .vpm = 9});
  }
  struct Case {
    const char* name;
    const std::vector<LiveRow>* rows;
    const char* search;
  };
  const Case cases[] = {
      {"a search matching none", &varied, "qqq"},
      {"a search matching only unpriced rows", &varied, "unpriced"},
      {"a search matching every row", &varied, "every"},
      {"as many matches as the cut", &varied, "exact"},
      {"fewer matches than the cut", &varied, "few"},
      {"rare matches spread through the order", &varied, "sparse"},
      {"every key tied", &tied, "tie"},
  };
  const MarketState varied_market = market_of(varied);
  const MarketState tied_market = market_of(tied);
  for (const auto& c : cases) {
    // The copy is made once per case and then reused for all tabs and limits, so the view must
    // follow changes of tab and limit on a state it has already served.
    MarketState state = c.rows == &varied ? varied_market : tied_market;
    state.view.search_text = c.search;
    for (std::size_t tab = 0; tab < LIVE_TAB_COUNT; ++tab) {
      for (const std::uint64_t max_rows :
           {std::uint64_t{1}, std::uint64_t{50}, std::numeric_limits<std::uint64_t>::max()}) {
        SCOPED_TRACE(std::string(c.name) + ", " +
                     std::string(tab_spec(tab_at(static_cast<std::uint8_t>(tab))).label) +
                     ", cut " + std::to_string(max_rows));
        state.max_rows = max_rows;
        state.view.active_tab = static_cast<std::uint8_t>(tab);
        // Has to come after the tab, search and limit are set, since the reference reads all three
        // from the state.
        const auto expected = plainly_ordered(state);
        EXPECT_THAT(symbols_of(build_view(state)), ElementsAreArray(expected));
        EXPECT_EQ(view_row_count(state), expected.size());
      }
    }
  }
  // The tags do what their cases say on the tab that admits every row.
  MarketState state = varied_market;
  // These fixed counts guard the test data. Comparing view and reference alone would still pass if
  // a tag were misspelt and both came out empty.
  for (const auto& [search, count] : {std::pair{"exact", 50u}, {"qqq", 0u}, {"unpriced", 0u}}) {
    state.view.search_text = search;
    EXPECT_EQ(view_row_count(state), count) << search;
  }
  state.view.search_text = "few";
  EXPECT_LT(view_row_count(state), 50u);
}

// After-hours rows follow other rules than the live tabs: ZZZ stays although its price is 0, and
// the order is the stored one, with ZZZ ahead of BBB and APP. The active tab is set because
// view_row_count receives nothing but the state.
TEST(AfterHoursView, SearchesInStoredOrderWithoutCut) {
  MarketState state = new_market_state(1);
  state.view.active_tab = static_cast<std::uint8_t>(Tab::AfterHours);
  state.after_hours = {
      {.sym = "ZZZ", .name = "Applied Things", .last = 0},
      {.sym = "BBB", .name = std::nullopt, .last = 2},
      {.sym = "APP", .name = std::nullopt, .last = 3},
  };
  struct Case {
    const char* name;
    std::string search;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"no search, not cut, unpriced kept", "", {"ZZZ", "BBB", "APP"}},
      {"search by name and symbol", "ap", {"ZZZ", "APP"}},
      {"search not found", "q", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state.view.search_text = c.search;
    EXPECT_THAT(symbols_of(after_hours_view(state)), ElementsAreArray(c.expected));
    EXPECT_EQ(view_row_count(state), c.expected.size());
  }
}

TEST(MatchesSearch, Rules) {
  struct Case {
    const char* name;
    std::string upper_search;
    std::string sym;
    std::optional<std::string> name_text;
    bool expected;
  };
  // The search must arrive already upper-cased; only the name is converted here. "DEFGHIJK" covers
  // bytes 3 to 10 of its name and so spans two eight-byte words, while "IJKLMNOPQ" ends in the
  // single byte left after two words. The characters @ [ ` { sit directly beside the letter
  // ranges, and clearing the case bit blindly would turn ` into @ and { into [.
  const Case cases[] = {
      {"empty search matches all", "", "x", std::nullopt, true},
      {"symbol substring", "PP", "APPS", std::nullopt, true},
      {"symbol is not upper-cased", "APP", "apps", std::nullopt, false},
      {"name is upper-cased", "APP", "apps", "Applied Widgets", true},
      {"name substring mid-word", "WIDG", "X", "Applied Widgets", true},
      {"name beyond ASCII", "ÉCOLE", "X", "l'école", true},
      {"name expands when upper-cased", "SS", "X", "Straße", true},
      {"no match", "Q", "APPS", "Applied Widgets", false},
      // The ASCII names are upper-cased eight bytes at a time: the edges of
      // the words, of the letters and of the copy on the stack.
      {"one byte at the name's end", "Z", "X", "abcdefghijklmnopqrstuvwxyz", true},
      {"eight bytes across two words", "DEFGHIJK", "X", "abcdefghijklmnop", true},
      {"nine bytes in the tail", "IJKLMNOPQ", "X", "abcdefghijklmnopq", true},
      {"name of one word exactly", "ABCDEFGH", "X", "aBcDeFgH", true},
      {"characters beside the letters stay", "@[`{", "X", "x@[`{x", true},
      {"no folding of the characters beside", "`", "X", "@", false},
      {"match past the stack copy", "END", "X", std::string(200, 'a') + "end", true},
      {"long name without the search", "ENDS", "X", std::string(200, 'a') + "end", false},
      {"long name beyond ASCII", "É", "X", std::string(130, 'a') + "é", true},
      {"search beyond ASCII, ASCII name", "É", "X", "ecole", false},
      {"symbol is searched as stored", "MIN", "XMIN", "Other", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(matches_search(c.upper_search, c.sym, c.name_text), c.expected);
  }
  // One letter can become two, so code must not assume that upper-casing keeps the number of
  // letters. Names expand likewise, which is how a search for "ß" finds "Straße".
  EXPECT_EQ(upper_search_text("straße"), "STRASSE");
}

}  // namespace
}  // namespace scanner
