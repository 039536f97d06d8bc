#include "feed/market_state_rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "feed/market_state.hpp"
#include "feed/ws_message.hpp"
#include "sim/market_generator.hpp"

namespace {

// When not negative, how many more allocations of this thread succeed: the
// next one then fails, as it would out of memory.
thread_local int allocations_before_failure = -1;

void* allocate(std::size_t size, std::align_val_t alignment) noexcept {
  int& left = allocations_before_failure;
  if (left == 0)
    return nullptr;
  if (left > 0)
    --left;
  const auto align = std::max(static_cast<std::size_t>(alignment), alignof(std::max_align_t));
  return std::aligned_alloc(align, (std::max<std::size_t>(size, 1) + align - 1) / align * align);
}

void* allocate_or_throw(std::size_t size, std::align_val_t alignment) {
  if (void* memory = allocate(size, alignment))
    return memory;
  throw std::bad_alloc();
}

constexpr std::align_val_t PLAIN{alignof(std::max_align_t)};

}  // namespace

// Every form of allocation and release, so that each pair meets here (the
// address sanitizer checks that they match).
void* operator new(std::size_t size) {
  return allocate_or_throw(size, PLAIN);
}
void* operator new[](std::size_t size) {
  return allocate_or_throw(size, PLAIN);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate_or_throw(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate_or_throw(size, alignment);
}
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return allocate(size, PLAIN);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return allocate(size, PLAIN);
}
void* operator new(std::size_t size, std::align_val_t alignment,
                   const std::nothrow_t& /*tag*/) noexcept {
  return allocate(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t& /*tag*/) noexcept {
  return allocate(size, alignment);
}
// Out of line: inlined, the compiler would pair a `new` of this file with
// `free` and take the replacement for a mismatch.
[[gnu::noinline]] void operator delete(void* memory) noexcept {
  std::free(memory);
}
[[gnu::noinline]] void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t /*size*/) noexcept {
  operator delete(memory);
}
void operator delete[](void* memory, std::size_t /*size*/) noexcept {
  operator delete(memory);
}
void operator delete(void* memory, std::align_val_t /*alignment*/) noexcept {
  operator delete(memory);
}
void operator delete[](void* memory, std::align_val_t /*alignment*/) noexcept {
  operator delete(memory);
}
void operator delete(void* memory, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept {
  operator delete(memory);
}
void operator delete[](void* memory, std::size_t /*size*/,
                       std::align_val_t /*alignment*/) noexcept {
  operator delete(memory);
}
void operator delete(void* memory, const std::nothrow_t& /*tag*/) noexcept {
  operator delete(memory);
}
void operator delete[](void* memory, const std::nothrow_t& /*tag*/) noexcept {
  operator delete(memory);
}
void operator delete(void* memory, std::align_val_t /*alignment*/,
                     const std::nothrow_t& /*tag*/) noexcept {
  operator delete(memory);
}
void operator delete[](void* memory, std::align_val_t /*alignment*/,
                       const std::nothrow_t& /*tag*/) noexcept {
  operator delete(memory);
}

namespace scanner {
namespace {

SymbolRow row(std::string sym, double last, std::optional<double> chg = std::nullopt,
              std::optional<std::string> sector = std::nullopt) {
  return SymbolRow{.sym = std::move(sym),
                   .last = last,
                   .chg = chg,
                   .vol = 1000,
                   .gap = chg ? std::optional<double>(-*chg) : std::nullopt,
                   .hodc = 2,
                   .dvol = 5e6,
                   .sector = std::move(sector),
                   .tc = 30,
                   .vpm = 40};
}

// The copy `copied` rows long, and every position's hot fields against the
// fields of the row stored there.
void expect_in_step(const SymbolRows& rows, std::size_t copied) {
  ASSERT_EQ(rows.hot_fields().size(), copied);
  for (std::size_t position = 0; position < copied; ++position) {
    SCOPED_TRACE(position);
    const SymbolRow& stored = rows.row_at(position);
    const HotFields& hot = rows.hot_fields()[position];
    EXPECT_EQ(hot.sym_prefix, leading_bytes(stored.sym));
    EXPECT_EQ(hot.priced != 0, stored.last > 0);
    EXPECT_EQ(hot.has_chg != 0, stored.chg.has_value());
    EXPECT_EQ(hot.chg, stored.chg.value_or(0.0));
    EXPECT_EQ(hot.gap, stored.gap.value_or(0.0));
    EXPECT_EQ(hot.dvol, stored.dvol);
    EXPECT_EQ(hot.vol, stored.vol);
    EXPECT_EQ(hot.tc, stored.tc);
    EXPECT_EQ(hot.vpm, stored.vpm);
    EXPECT_EQ(hot.hodc, stored.hodc);
    if (stored.sector) {
      ASSERT_LT(hot.sector, rows.sector_count());
      EXPECT_EQ(rows.sector_text(hot.sector), *stored.sector);
    } else {
      EXPECT_EQ(hot.sector, NO_SECTOR);
    }
  }
}

void expect_in_step(const SymbolRows& rows) {
  expect_in_step(rows, rows.size());
}

void apply(MarketState& state, WsMessage message) {
  SymbolRows::Entries retired;
  FeedApplier::store(state, message, retired);
}

TEST(SymbolRows, HotFieldsStayInStepWithEveryStore) {
  struct Case {
    const char* name;
    std::vector<WsMessage> messages;
    std::size_t rows;
  };
  const Case cases[] = {
      {"an update replaces one row and adds another",
       {Snapshot{{row("A", 1, 1.0, "Tech"), row("B", 2, -1.0, "Energy")}},
        Update{{row("B", 3, 2.5, "Tech"), row("C", 4, std::nullopt, "Health")}}},
       3},
      {"a replaced row loses its change and sector",
       {Snapshot{{row("A", 1, 1.0, "Tech")}}, Update{{row("A", 0)}}},
       1},
      {"a snapshot replaces everything",
       {Snapshot{{row("A", 1, 1.0, "Tech"), row("B", 2), row("C", 3)}},
        Snapshot{{row("LONGER_THAN_EIGHT", -1, 0.0, "Communication Services")}}},
       1},
      {"the later duplicate of a snapshot wins",
       {Snapshot{{row("A", 1, 1.0, "Tech"), row("A", 2, -3.0, "Energy")}}},
       1},
      {"an empty snapshot empties both", {Snapshot{{row("A", 1, 1.0, "Tech")}}, Snapshot{}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarketState state = new_market_state(50);
    for (const WsMessage& message : c.messages)
      apply(state, message);
    EXPECT_EQ(state.rows.size(), c.rows);
    expect_in_step(state.rows);
  }
}

TEST(SymbolRows, SingleStoresKeepInStep) {
  SymbolRows rows;
  EXPECT_TRUE(rows.insert_or_assign("A", row("A", 1, 1.0, "Tech")));
  EXPECT_TRUE(rows.emplace("B", row("B", 2, -1.0, "Energy")));
  EXPECT_FALSE(rows.emplace("B", row("B", 9, 9.0, "Utilities")));  // kept as it was
  EXPECT_FALSE(rows.insert_or_assign("A", row("A", 3, std::nullopt, "Energy")));
  expect_in_step(rows);
  EXPECT_EQ(rows.at("B").last, 2);
}

// A feed that keeps renaming sectors cannot make the table of sector texts
// grow without bound, and renumbering keeps every row's sector right.
TEST(SymbolRows, SectorTextsStayBoundedUnderChurn) {
  MarketState state = new_market_state(50);
  apply(state, Snapshot{{row("A", 1, 1.0, "Tech"), row("B", 1, 2.0, "Steady")}});
  for (int i = 0; i < 1000; ++i)
    apply(state, Update{{row("A", 1, 1.0, "Sector " + std::to_string(i))}});
  EXPECT_LE(state.rows.sector_count(), 2 * state.rows.size() + 64);
  expect_in_step(state.rows);
  EXPECT_EQ(state.rows.sector_text(state.rows.hot_fields()[0].sector), "Sector 999");
  EXPECT_EQ(state.rows.sector_text(state.rows.hot_fields()[1].sector), "Steady");
}

// A new row whose store runs out of memory at any allocation (its key's, the
// entry array's or the copy's) leaves the copy missing at most that row, and
// the next stores that get memory bring the copy level.
TEST(SymbolRows, CopyStaysInStepWhenAStoreRunsOutOfMemory) {
  const std::vector<std::string> syms = {"A", "B", "C", "D"};
  for (int failing = 0;; ++failing) {
    ASSERT_LT(failing, 20) << "the store never succeeded";
    SCOPED_TRACE(failing);
    SymbolRows rows;
    rows.reserve(syms.size());  // the index has room: only the entry array and the copy grow
    for (const std::string& sym : syms)
      rows.insert_or_assign(sym, row(sym, 1, 1.0, "Tech"));
    SymbolRow fifth = row("LONGER_THAN_EIGHT", 5, -2.0, "Tech");
    allocations_before_failure = failing;
    bool stored = false;
    try {
      rows.insert_or_assign("LONGER_THAN_EIGHT", std::move(fifth));
      stored = true;
    } catch (const std::bad_alloc&) {
    }
    allocations_before_failure = -1;
    if (stored) {
      expect_in_step(rows);
      break;
    }
    ASSERT_GE(rows.size(), syms.size());
    expect_in_step(rows, syms.size());
    // A newer row first, past the row the copy misses, then that row.
    rows.insert_or_assign("F", row("F", 7, -1.0));
    rows.insert_or_assign("LONGER_THAN_EIGHT", row("LONGER_THAN_EIGHT", 6, 3.0, "Energy"));
    expect_in_step(rows);
    EXPECT_EQ(rows.size(), syms.size() + 2);
  }
}

// A believable market through a snapshot and many updates, as the program
// applies them.
TEST(SymbolRows, GeneratedMarketStaysInStep) {
  sim::MarketGenerator market(11, 2000);
  MarketState state = new_market_state(50);
  apply(state, market.snapshot());
  for (int i = 0; i < 40; ++i)
    apply(state, market.step(300));
  expect_in_step(state.rows);
  ASSERT_EQ(state.rows.size(), market.rows().size());
}

}  // namespace
}  // namespace scanner
