/*
 * Turns short row descriptions into a MarketState: a LiveRow becomes a SymbolRow, and the rows are
 * put one after another into a new state. Tests that need fields LiveRow lacks can pass SymbolRows
 * directly.
 */
#pragma once
// Small markets for the screen tests.

#include <optional>
#include <string>
#include <vector>

#include "feed/market_state.hpp"
#include "feed/records.hpp"

namespace scanner::testing {

// Only the symbol has to be given. The price defaults to 1.0 rather than 0, and the optional
// figures start out absent, which differs from zero.
struct LiveRow {
  std::string sym;
  std::optional<std::string> name{};
  double last = 1.0;
  std::optional<double> chg{};
  std::int64_t vol = 0;
  std::optional<double> gap{};
  std::int64_t tc = 0;
  std::uint32_t hodc = 0;
  std::int64_t vpm = 0;
};

inline SymbolRow symbol_row(const LiveRow& live) {
  SymbolRow row;
  row.sym = live.sym;
  row.name = live.name;
  row.last = live.last;
  row.chg = live.chg;
  row.vol = live.vol;
  row.gap = live.gap;
  row.tc = live.tc;
  row.hodc = live.hodc;
  row.vpm = live.vpm;
  return row;
}

inline MarketState market_of(const std::vector<SymbolRow>& rows, std::uint64_t max_rows = 50) {
  MarketState state = new_market_state(max_rows);
  for (const auto& row : rows)
    state.rows.insert_or_assign(row);
  return state;
}

inline MarketState market_of(const std::vector<LiveRow>& rows, std::uint64_t max_rows = 50) {
  std::vector<SymbolRow> symbol_rows;
  for (const auto& row : rows)
    symbol_rows.push_back(symbol_row(row));
  return market_of(symbol_rows, max_rows);
}

// Keeps the order of the rows, so a test can check sorting as well as selection.
template <class Row>
std::vector<std::string> symbols_of(const std::vector<Row>& rows) {
  std::vector<std::string> syms;
  for (const auto& row : rows)
    syms.push_back(row.sym);
  return syms;
}

}  // namespace scanner::testing
