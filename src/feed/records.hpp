#pragma once
// The two record types of the feed, with the field types of the wire grammar.

#include <cstdint>
#include <optional>
#include <string>

namespace scanner {

// One symbol of the live scanner.
// Every member has an initializer, so designated initializers may name any
// subset of the fields.
struct SymbolRow {
  std::string sym{};
  std::optional<std::string> name = std::nullopt;
  double last = 0.0;
  std::optional<double> chg = std::nullopt;
  std::int64_t vol = 0;
  std::optional<double> rvol = std::nullopt;
  std::optional<std::int64_t> float_shares = std::nullopt;  // wire key "float"
  std::optional<double> gap = std::nullopt;
  double hod = 0.0;
  std::uint32_t hodc = 0;
  double dvol = 0.0;
  std::optional<double> mcap = std::nullopt;
  std::optional<std::string> sector = std::nullopt;
  std::int64_t tc = 0;
  std::int64_t vpm = 0;

  friend bool operator==(const SymbolRow&, const SymbolRow&) = default;
};

// One symbol of the after-hours gainers list.
struct AhRow {
  std::string sym{};
  std::optional<std::string> name = std::nullopt;
  double last = 0.0;
  double prev = 0.0;
  double chg = 0.0;
  std::int64_t vol = 0;
  double dvol = 0.0;

  friend bool operator==(const AhRow&, const AhRow&) = default;
};

}  // namespace scanner
