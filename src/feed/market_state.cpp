#include "feed/market_state.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "feed/ws_message.hpp"

namespace scanner {

MarketState new_market_state(std::uint64_t max_rows) {
  MarketState state;
  state.max_rows = max_rows;
  return state;
}

SharedMarketState make_shared_market_state(std::uint64_t max_rows) {
  return std::make_shared<Mutex<MarketState>>(new_market_state(max_rows));
}

namespace {

// Stores a whole record under a copy of its sym. A new key takes a spare map
// entry when there is one, so no memory is allocated or freed here: moving a
// record swaps its string buffers with the row it replaces, and the old
// buffers leave with the message.
void upsert_row(SymbolRows& rows, SymbolRow& record, std::vector<SymbolRows::node_type>& spare) {
  if (const auto stored = rows.find(record.sym); stored != rows.end()) {
    stored->second = std::move(record);
    return;
  }
  if (spare.empty()) {
    auto key = record.sym;
    rows.emplace(std::move(key), std::move(record));
    return;
  }
  auto entry = std::move(spare.back());
  spare.pop_back();
  entry.key() = record.sym;
  entry.mapped() = std::move(record);
  rows.insert(std::move(entry));
}

void replace_rows(SymbolRows& rows, std::vector<SymbolRow>& records,
                  std::vector<SymbolRows::node_type>& spare) {
  // Emptying by extraction keeps both the bucket array and the entries.
  while (!rows.empty())
    spare.push_back(rows.extract(rows.begin()));
  rows.reserve(records.size());
  for (auto& record : records)
    upsert_row(rows, record, spare);
}

}  // namespace

void apply_decoded(MarketState& state, WsMessage& message, DisplacedRecords& displaced) {
  std::visit(
      [&](auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, Snapshot>) {
          replace_rows(state.rows, kind.symbols, displaced.rows);
        } else if constexpr (std::is_same_v<Kind, Update>) {
          for (auto& record : kind.symbols)
            upsert_row(state.rows, record, displaced.rows);
        } else if constexpr (std::is_same_v<Kind, AfterHoursGainers>) {
          std::swap(state.after_hours, kind.symbols);
          displaced.after_hours = std::move(kind.symbols);
        }
      },
      message);
}

void apply_feed_message(const SharedMarketState& shared, std::string_view text) {
  auto decoded = decode_ws_message(text);
  if (!decoded || std::holds_alternative<Ping>(*decoded))
    return;

  DisplacedRecords displaced;
  if (const auto* snapshot = std::get_if<Snapshot>(&*decoded)) {
    displaced.rows.reserve(snapshot->symbols.size());
  }
  {
    auto state = shared->lock();
    apply_decoded(*state, *decoded, displaced);
  }
  // The displaced records and the emptied message are freed here, unlocked.
}

}  // namespace scanner
