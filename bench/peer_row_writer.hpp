#pragma once
// The record side of the decode bench's peer readers: which SymbolRow field
// a key names, and the feed's value rules for each. Internal linkage on
// purpose: the simdjson peer is compiled for AVX2 and must not lend its
// copies of these functions to the files compiled for the baseline.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feed/records.hpp"

namespace scanner::bench {
namespace {

// SymbolRow's fields in declared order.
enum Field : unsigned {
  SYM,
  NAME,
  LAST,
  CHG,
  VOL,
  RVOL,
  FLOAT,
  GAP,
  HOD,
  HODC,
  DVOL,
  MCAP,
  SECTOR,
  TC,
  VPM,
  UNKNOWN
};

constexpr std::string_view KEYS[] = {"sym",  "name",  "last",   "chg", "vol",
                                     "rvol", "float", "gap",    "hod", "hodc",
                                     "dvol", "mcap",  "sector", "tc",  "vpm"};

constexpr std::uint32_t bit(Field field) {
  return std::uint32_t{1} << field;
}

constexpr std::uint32_t REQUIRED =
    bit(SYM) | bit(LAST) | bit(VOL) | bit(HOD) | bit(HODC) | bit(DVOL) | bit(TC) | bit(VPM);

Field field_of(std::string_view key) {
  // Candidates by length, so that most keys take one compare.
  switch (key.size()) {
    case 2:
      return key == "tc" ? TC : UNKNOWN;
    case 3:
      for (const Field field : {SYM, CHG, VOL, GAP, HOD, VPM})
        if (key == KEYS[field])
          return field;
      return UNKNOWN;
    case 4:
      for (const Field field : {NAME, LAST, RVOL, HODC, DVOL, MCAP})
        if (key == KEYS[field])
          return field;
      return UNKNOWN;
    case 5:
      return key == "float" ? FLOAT : UNKNOWN;
    case 6:
      return key == "sector" ? SECTOR : UNKNOWN;
    default:
      return UNKNOWN;
  }
}

// The record at `index` of the list being decoded, reused when the last
// message had one there.
SymbolRow& next_row(std::vector<SymbolRow>& rows, std::size_t index) {
  if (index == rows.size())
    rows.emplace_back();
  return rows[index];
}

void assign(std::optional<std::string>& out, std::string_view text) {
  if (out)
    out->assign(text);
  else
    out.emplace(text);
}

// Writes the values of one record's members into a SymbolRow with the feed's
// value rules; each setter returns false for a value the rules reject.
class RowWriter {
 public:
  void begin(SymbolRow& row) {
    row_ = &row;
    seen_ = 0;
  }
  // Marks `field` given; false when it repeats within the record.
  bool see(Field field) {
    if (field == UNKNOWN)
      return true;
    if (seen_ & bit(field))
      return false;
    seen_ |= bit(field);
    return true;
  }

  bool text(Field field, std::string_view text) {
    switch (field) {
      case SYM:
        row_->sym.assign(text);
        return true;
      case NAME:
        assign(row_->name, text);
        return true;
      case SECTOR:
        assign(row_->sector, text);
        return true;
      case UNKNOWN:
        return true;
      default:
        return false;
    }
  }

  bool integer(Field field, std::int64_t value) {
    switch (field) {
      case VOL:
        row_->vol = value;
        return true;
      case FLOAT:
        row_->float_shares = value;
        return true;
      case TC:
        row_->tc = value;
        return true;
      case VPM:
        row_->vpm = value;
        return true;
      case HODC:
        if (value < 0 || value > std::numeric_limits<std::uint32_t>::max())
          return false;
        row_->hodc = static_cast<std::uint32_t>(value);
        return true;
      default:
        return floating(field, static_cast<double>(value));
    }
  }

  // An integer above the signed range: only a float field takes it.
  bool large_integer(Field field, std::uint64_t value) {
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return integer(field, static_cast<std::int64_t>(value));
    switch (field) {
      case VOL:
      case FLOAT:
      case TC:
      case VPM:
      case HODC:
        return false;
      default:
        return floating(field, static_cast<double>(value));
    }
  }

  bool floating(Field field, double value) {
    switch (field) {
      case LAST:
        row_->last = value;
        return true;
      case CHG:
        row_->chg = value;
        return true;
      case RVOL:
        row_->rvol = value;
        return true;
      case GAP:
        row_->gap = value;
        return true;
      case HOD:
        row_->hod = value;
        return true;
      case DVOL:
        row_->dvol = value;
        return true;
      case MCAP:
        row_->mcap = value;
        return true;
      case UNKNOWN:
        return true;
      default:
        return false;
    }
  }

  // A null: none for an optional field (left to finish), rejected for a
  // required one.
  bool null(Field field) { return !(bit(field) & REQUIRED); }

  // Any other JSON type (a boolean, an object, an array) as the value.
  bool other(Field field) { return field == UNKNOWN; }

  // Ends the record: every required field given, every optional one that
  // `valued` lacks (left out or null) set to none.
  bool finish(std::uint32_t valued) {
    if ((seen_ & REQUIRED) != REQUIRED)
      return false;
    if (!(valued & bit(NAME)))
      row_->name.reset();
    if (!(valued & bit(CHG)))
      row_->chg.reset();
    if (!(valued & bit(RVOL)))
      row_->rvol.reset();
    if (!(valued & bit(FLOAT)))
      row_->float_shares.reset();
    if (!(valued & bit(GAP)))
      row_->gap.reset();
    if (!(valued & bit(MCAP)))
      row_->mcap.reset();
    if (!(valued & bit(SECTOR)))
      row_->sector.reset();
    return true;
  }

 private:
  SymbolRow* row_ = nullptr;
  std::uint32_t seen_ = 0;
};

}  // namespace
}  // namespace scanner::bench
