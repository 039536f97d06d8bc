#include "feed/market_state_rows.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace scanner {

namespace {

// Renumbering is due once most sector ids are stale: the table may then
// hold at most twice the rows' count plus this slack, so a renumbering walk
// is paid for by at least as many stores before it.
constexpr std::size_t SECTOR_SLACK = 64;

}  // namespace

std::uint64_t leading_bytes(std::string_view text) {
  std::array<unsigned char, 8> bytes{};
  std::memcpy(bytes.data(), text.data(), std::min(text.size(), bytes.size()));
  std::uint64_t number = 0;
  for (const unsigned char byte : bytes)
    number = number << 8 | byte;
  return number;
}

void SymbolRows::upsert_each(std::vector<SymbolRow>& records, Handover handover) {
  rows_.insert_or_assign_each(
      records, [](const SymbolRow& record) -> std::string_view { return record.sym; }, mirror(),
      handover);
}

void SymbolRows::replace_all(std::vector<SymbolRow>& records) {
  rows_.reserve_index(records.size());
  hot_.reserve(records.size());
  hot_.clear();
  sectors_.clear();
  rows_.adopt(records, mirror());
}

void SymbolRows::reserve(std::size_t count) {
  rows_.reserve(count);
  hot_.reserve(count);
}

void SymbolRows::keep_in_step(std::size_t position, const SymbolRow& stored) {
  HotFields hot;
  hot.sym_prefix = leading_bytes(stored.sym);
  hot.chg = stored.chg.value_or(0.0);
  hot.gap = stored.gap.value_or(0.0);
  hot.dvol = stored.dvol;
  hot.vol = stored.vol;
  hot.tc = stored.tc;
  hot.vpm = stored.vpm;
  hot.hodc = stored.hodc;
  const SectorId previous = position < hot_.size() ? hot_[position].sector : NO_SECTOR;
  hot.sector = stored.sector ? sector_id(*stored.sector, previous) : NO_SECTOR;
  hot.priced = stored.last > 0 ? 1 : 0;
  hot.has_chg = stored.chg ? 1 : 0;
  // Normally a new row's position is the copy's end. After a store whose
  // copy could not grow (out of memory) the copy is shorter than the rows:
  // the walk then only misses those rows, and growing here keeps every later
  // write inside the copy.
  if (position >= hot_.size())
    hot_.resize(position + 1);
  hot_[position] = hot;
  if (sectors_.size() > 2 * hot_.size() + SECTOR_SLACK)
    renumber_sectors();
}

SectorId SymbolRows::sector_id(std::string_view sector, SectorId previous) {
  // A row mostly keeps its sector: comparing with the old text is cheaper
  // than hashing the new one.
  if (previous != NO_SECTOR && sector_text(previous) == sector)
    return previous;
  const auto known = sectors_.find(sector);
  if (known != sectors_.end())
    return known->second;
  if (sectors_.size() >= NO_SECTOR)
    throw std::length_error("SymbolRows: too many sectors");
  const auto id = static_cast<SectorId>(sectors_.size());
  sectors_.emplace(sector, id);
  return id;
}

void SymbolRows::renumber_sectors() {
  sectors_.clear();
  for (std::size_t position = 0; position < hot_.size(); ++position) {
    const auto& sector = row_at(position).sector;
    hot_[position].sector = sector ? sector_id(*sector) : NO_SECTOR;
  }
}

}  // namespace scanner
