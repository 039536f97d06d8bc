#pragma once
// The one record that the network side and the screen side share.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/mutex.hpp"
#include "feed/market_state_rows.hpp"
#include "feed/message_decoder.hpp"
#include "feed/records.hpp"
#include "feed/ws_message.hpp"

namespace scanner {

// What the screen shows; changed only by the keys.
struct ViewState {
  std::uint8_t active_tab = 0;  // 0 to 8; 8 is the after-hours tab
  std::uint64_t scroll_offset = 0;
  std::string search_text;
  bool search_mode = false;
};

struct MarketState {
  SymbolRows rows;                 // key: the row's sym
  std::vector<AhRow> after_hours;  // in message order
  bool connected = false;
  std::uint64_t max_rows = 0;
  ViewState view;
};

// The reference-counted handle to the mutex that owns the one MarketState.
using SharedMarketState = std::shared_ptr<Mutex<MarketState>>;

MarketState new_market_state(std::uint64_t max_rows);

SharedMarketState make_shared_market_state(std::uint64_t max_rows);

// The one way a message text reaches the state: decoded without the lock,
// then stored under it; undecodable texts are dropped silently. An applier
// serves the messages of one feed connection, in arrival order, keeping one
// message's memory for the next: decoding writes over the records of the
// message before, storing copies them over the rows already stored, and the
// rows a snapshot replaces become the records that the next decode writes
// over. A steady feed is thus applied without allocating. It is not for
// concurrent use.
class FeedApplier {
 public:
  void apply(Mutex<MarketState>& shared, std::string_view text);

  // The locked step of apply: stores the records of a decoded message in the
  // state (a snapshot replaces the rows, an update upserts whole rows, an
  // after-hours list replaces the old one, a ping does nothing). Records of
  // symbols already stored are copied over their rows and stay in the
  // message; the others are moved out of it. What is replaced is handed back
  // to be freed or reused once the lock is released: the old rows of a
  // snapshot in `retired_rows` (pass it empty, with room reserved for the
  // snapshot's rows: the state keeps that array), the old after-hours list in
  // `message`.
  static void store(MarketState& state, WsMessage& message, SymbolRows::Entries& retired_rows);

 private:
  MessageDecoder decoder_;
};

// One message text applied by an applier of its own, which keeps nothing for
// a next message.
void apply_feed_message(const SharedMarketState& shared, std::string_view text);

}  // namespace scanner
