/*
 * Runs sequences of encoded feed messages through two market stores and requires them to match
 * after each text. One store is filled by FeedApplier through a mutex, the other by a plain decode
 * that moves the records in and serves as the reference. Both stores live for a whole sequence, so
 * each comparison also covers what earlier messages left behind.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "feed/encode_ws_message.hpp"
#include "feed/market_state.hpp"
#include "feed/reuse_sequence.hpp"
#include "feed/ws_message.hpp"
#include "sim/market_generator.hpp"

namespace scanner {
namespace {

// The store as it was before rows were copied over: a new message decoded
// for each text, every record moved in.
void apply_by_moving(MarketState& state, std::string_view text) {
  auto decoded = decode_ws_message(text);
  // A text that does not decode leaves the reference untouched, so the applier passes only if its
  // store stays unchanged too.
  if (!decoded)
    return;
  SymbolRows::Entries retired;
  if (auto* snapshot = std::get_if<Snapshot>(&*decoded)) {
    // Emptying first makes a snapshot replace the market; an upsert alone would keep symbols the
    // snapshot no longer lists.
    state.rows.clear_into(retired);
    state.rows.upsert_each(snapshot->symbols, SymbolRows::Handover::Move);
  } else if (auto* update = std::get_if<Update>(&*decoded)) {
    state.rows.upsert_each(update->symbols, SymbolRows::Handover::Move);
  } else if (auto* list = std::get_if<AfterHoursGainers>(&*decoded)) {
    state.after_hours = std::move(list->symbols);
  }
}

// The two stores hold the same rows in the same order, with the same hot
// fields beside them (sector ids compared by their texts).
void expect_same_store(const MarketState& copied, const MarketState& moved) {
  ASSERT_EQ(copied.rows.size(), moved.rows.size());
  ASSERT_EQ(copied.rows.hot_fields().size(), moved.rows.hot_fields().size());
  for (std::size_t position = 0; position < copied.rows.size(); ++position) {
    SCOPED_TRACE(position);
    const auto& [copied_key, copied_row] = *(copied.rows.begin() + std::ptrdiff_t(position));
    const auto& [moved_key, moved_row] = *(moved.rows.begin() + std::ptrdiff_t(position));
    EXPECT_EQ(copied_key, moved_key);
    EXPECT_EQ(copied_row, moved_row);
    const HotFields& a = copied.rows.hot_fields()[position];
    const HotFields& b = moved.rows.hot_fields()[position];
    EXPECT_EQ(a.sym_prefix, b.sym_prefix);
    EXPECT_EQ(a.chg, b.chg);
    EXPECT_EQ(a.gap, b.gap);
    EXPECT_EQ(a.dvol, b.dvol);
    EXPECT_EQ(a.vol, b.vol);
    EXPECT_EQ(a.tc, b.tc);
    EXPECT_EQ(a.vpm, b.vpm);
    EXPECT_EQ(a.hodc, b.hodc);
    EXPECT_EQ(a.priced, b.priced);
    EXPECT_EQ(a.has_chg, b.has_chg);
    // Ids may differ between the stores, but both must agree on having none. The assertion returns
    // before NO_SECTOR could reach sector_text.
    ASSERT_EQ(a.sector == NO_SECTOR, b.sector == NO_SECTOR);
    if (a.sector != NO_SECTOR) {
      EXPECT_EQ(copied.rows.sector_text(a.sector), moved.rows.sector_text(b.sector));
    }
  }
  EXPECT_EQ(copied.after_hours, moved.after_hours);
}

std::vector<std::string> generated_market() {
  sim::MarketGenerator market(5, 300);
  std::vector<std::string> texts{encode_ws_message(market.snapshot())};
  for (const std::size_t count : {40, 120, 7, 300, 1}) {
    texts.push_back(encode_ws_message(market.step(count)));
    // The remainders ask for 0, 0, 7, 0 and 1 symbols, so a request for none follows one for
    // seven.
    texts.push_back(encode_ws_message(market.after_hours(count % 20)));
  }
  texts.push_back(encode_ws_message(market.snapshot()));
  texts.push_back(encode_ws_message(market.step(50)));
  return texts;
}

TEST(FeedApplier, StoresWhatMovingEveryRecordInStores) {
  for (const auto& [name, texts] :
       {std::pair{"hand-made", message_sequence()}, std::pair{"generated", generated_market()}}) {
    SCOPED_TRACE(name);
    Mutex<MarketState> shared(new_market_state(50));
    MarketState moved = new_market_state(50);
    // One applier serves the whole sequence, so anything it keeps from one message meets the next.
    FeedApplier applier;
    int position = 0;
    for (const std::string& text : texts) {
      SCOPED_TRACE(position++);
      applier.apply(shared, text);
      apply_by_moving(moved, text);
      // The temporary lock lasts until this statement ends, covering the whole comparison.
      expect_same_store(*shared.lock(), moved);
    }
  }
}

}  // namespace
}  // namespace scanner
