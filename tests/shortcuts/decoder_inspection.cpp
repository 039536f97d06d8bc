/*
 * Counts the symbol records a decoder keeps, by adding up its last message and both lists of its
 * row store.
 */
#include "shortcuts/decoder_inspection.hpp"

#include <variant>

#include "feed/ws_message.hpp"

namespace scanner {

std::size_t MessageDecoderInspection::kept_symbol_records(const MessageDecoder& decoder) {
  // Stays zero when the last message is neither a snapshot nor an update.
  std::size_t in_message = 0;
  if (const auto* snapshot = std::get_if<Snapshot>(&decoder.message_))
    in_message = snapshot->symbols.size();
  else if (const auto* update = std::get_if<Update>(&decoder.message_))
    in_message = update->symbols.size();
  return in_message + decoder.symbol_rows_.records.size() + decoder.symbol_rows_.spare.size();
}

}  // namespace scanner
