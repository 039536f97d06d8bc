#pragma once
// The two record types of the feed, with the field types of the wire grammar.

#include <cstdint>
#include <optional>
#include <string>

namespace scanner {

// One symbol of the live scanner.
struct SymbolRow {
  std::string sym;
  std::optional<std::string> name;
  double last = 0.0;
  std::optional<double> chg;
  std::int64_t vol = 0;
  std::optional<double> rvol;
  std::optional<std::int64_t> float_shares;  // wire key "float"
  std::optional<double> gap;
  double hod = 0.0;
  std::uint32_t hodc = 0;
  double dvol = 0.0;
  std::optional<double> mcap;
  std::optional<std::string> sector;
  std::int64_t tc = 0;
  std::int64_t vpm = 0;

  friend bool operator==(const SymbolRow&, const SymbolRow&) = default;
};

// One symbol of the after-hours gainers list.
struct AhRow {
  std::string sym;
  std::optional<std::string> name;
  double last = 0.0;
  double prev = 0.0;
  double chg = 0.0;
  std::int64_t vol = 0;
  double dvol = 0.0;

  friend bool operator==(const AhRow&, const AhRow&) = default;
};

}  // namespace scanner
