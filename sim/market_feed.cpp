/*
 * Turns the generator's rows into encoded message texts behind shared pointers to const strings,
 * so one text can go to many clients without being encoded again. The after-hours text is kept
 * between refreshes; snapshots and updates are encoded on demand.
 */
#include "sim/market_feed.hpp"

#include "feed/encode_ws_message.hpp"

namespace scanner::sim {

namespace {

SharedText share(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

SymbolRow mark_row(std::uint64_t sequence) {
  SymbolRow row;
  row.sym = MARK_SYMBOL;
  row.name = "Delay mark";
  row.last = static_cast<double>(sequence);
  row.vol = MARK_VOLUME;
  row.hod = row.last;
  row.dvol = row.last * static_cast<double>(MARK_VOLUME);
  return row;
}

}  // namespace

MarketFeed::MarketFeed(const FeedPlan& plan) : plan_(plan), generator_(plan.seed, plan.symbols) {
  refresh_after_hours();
}

SharedText MarketFeed::snapshot() const {
  return share(encode_ws_message(generator_.snapshot()));
}

SharedText MarketFeed::ping() {
  static const SharedText text = share(encode_ws_message(Ping{}));
  return text;
}

UpdateText MarketFeed::next_update() {
  auto update = generator_.step(plan_.rows_per_update);
  ++updates_;
  std::optional<std::uint64_t> mark;
  // The zero test also keeps the modulo from dividing by zero. With mark_every 4, updates 4 and 8
  // carry marks 1 and 2.
  if (plan_.mark_every != 0 && updates_ % plan_.mark_every == 0) {
    mark = ++marks_;
    update.symbols.push_back(mark_row(*mark));
  }
  return {share(encode_ws_message(update)), mark};
}

// Draws from the random state that next_update() uses, so calling it shifts the updates that
// follow.
void MarketFeed::refresh_after_hours() {
  after_hours_ = share(encode_ws_message(generator_.after_hours(plan_.after_hours_rows)));
}

}  // namespace scanner::sim
