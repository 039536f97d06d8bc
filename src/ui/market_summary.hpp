#pragma once
// The figures of the header's summary lines, computed over all rows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "feed/market_state.hpp"

namespace scanner {

struct SectorMove {
  std::string_view sector;
  double average_change = 0.0;
};

struct DollarLeader {
  std::string_view sym;
  double dvol = 0.0;
};

struct HodLeader {
  std::string_view sym;
  std::uint32_t hodc = 0;
};

// Views into the state's rows: valid while the lock is held.
struct MarketSummary {
  std::uint64_t symbol_count = 0;            // rows priced above 0
  std::uint64_t up_count = 0;                // chg above 0, whatever the price
  std::uint64_t down_count = 0;              // chg below 0, whatever the price
  std::uint64_t flat_count = 0;              // symbols neither up nor down, never below 0
  std::vector<SectorMove> top_sectors;       // largest average move first, at most 3
  std::vector<DollarLeader> dollar_leaders;  // largest dvol first, priced rows, at most 3
  std::uint64_t hod_count = 0;               // rows with a non-zero hodc
  std::vector<HodLeader> hod_leaders;        // largest hodc first, at most 3
};

inline constexpr std::size_t SUMMARY_LEADERS = 3;

// Gathers the summary one row at a time, so that a frame can walk the rows
// once for the summary and the active view together.
class MarketSummaryBuilder {
 public:
  explicit MarketSummaryBuilder(const SymbolRows& rows);

  // The rows from position `first` on, with their hot fields; offer every
  // position once, in order, over all calls. Only the leaders' symbols are
  // read from the rows themselves, at the end.
  void add(std::size_t first, std::span<const HotFields> hot);
  MarketSummary finish() &&;

 private:
  struct SectorTotal {
    double sum = 0.0;
    std::uint64_t count = 0;
  };
  // The largest keys so far, largest first, with the rows' positions.
  template <class Key>
  struct Leaders {
    struct Leader {
      Key key;
      std::size_t position;
    };
    std::array<Leader, SUMMARY_LEADERS> top{};
    std::size_t count = 0;
    // Whether `offer` would take `key`: the walk asks this cheap question of
    // every row and offers only the few that pass.
    bool admits(Key key) const { return count < SUMMARY_LEADERS || top[count - 1].key < key; }
    // Equal keys keep the earlier row: a newcomer goes after every key
    // that is not smaller than its own.
    void offer(Key key, std::size_t position) {
      if (count == SUMMARY_LEADERS && !(top[count - 1].key < key))
        return;
      std::size_t place = count < SUMMARY_LEADERS ? count : SUMMARY_LEADERS - 1;
      while (place > 0 && top[place - 1].key < key) {
        top[place] = top[place - 1];
        --place;
      }
      top[place] = {key, position};
      count += count < SUMMARY_LEADERS ? 1 : 0;
    }
  };

  const SymbolRows* rows_;
  MarketSummary summary_;
  // By sector id, and one spare total at the end that gathers the rows
  // without a change or a sector, so that adding needs no test.
  std::vector<SectorTotal> sectors_;
  Leaders<double> dollar_leaders_;
  Leaders<std::uint32_t> hod_leaders_;
};

}  // namespace scanner
