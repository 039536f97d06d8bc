/*
 * Applies message texts to a market state and keeps the state's encoded snapshot until the next
 * stored message drops it, so clients joining in between share one text.
 */
#include "sim/replay/replay_market.hpp"

#include <variant>

#include "feed/encode_ws_message.hpp"

namespace scanner::sim {

bool ReplayMarket::apply(std::string_view text) {
  auto decoded = decode_ws_message(text);
  if (!decoded)
    return false;
  // Kept as text beside the rows, so the cached snapshot stays valid; a ping leaves it alone too.
  if (std::holds_alternative<AfterHoursGainers>(*decoded)) {
    after_hours_ = std::make_shared<const std::string>(text);
    return false;
  }
  if (std::holds_alternative<Ping>(*decoded))
    return false;
  const bool update = std::holds_alternative<Update>(*decoded);
  SymbolRows::Entries retired;
  if (const auto* snapshot = std::get_if<Snapshot>(&*decoded))
    retired.reserve(snapshot->symbols.size());  // the state keeps this array
  FeedApplier::store(state_, *decoded, retired);
  snapshot_.reset();
  return update;
}

void ReplayMarket::clear() {
  state_ = MarketState{};
  snapshot_.reset();
  after_hours_.reset();
}

// Clearing first drops the old after-hours list, so an empty `after_hours` leaves it null.
void ReplayMarket::restore(std::string_view snapshot, std::string_view after_hours) {
  clear();
  apply(snapshot);
  if (!after_hours.empty())
    apply(after_hours);
}

SharedText ReplayMarket::snapshot() {
  if (!snapshot_) {
    Snapshot whole;
    whole.symbols.reserve(state_.rows.size());
    for (const auto& entry : state_.rows)
      whole.symbols.push_back(entry.second);
    snapshot_ = std::make_shared<const std::string>(encode_ws_message(whole));
  }
  return snapshot_;
}

}  // namespace scanner::sim
