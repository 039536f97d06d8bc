// The message grammar on top of the JSON cursor, in one pass straight into
// the records. The only value read twice is a "symbols" list that comes
// before "type" in its object: its kind is not known yet, so its text is
// validated, held, and decoded once the object has ended.
//
// Reading one record lives in read_record.hpp, reusing the records of the
// message before in record_recycling.hpp.

#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "feed/json_cursor.hpp"
#include "feed/message_decoder.hpp"
#include "feed/record_recycling.hpp"
#include "feed/ws_message.hpp"

namespace scanner {

namespace {

enum class Kind { Snapshot, Update, AfterHours, Ping };

std::optional<Kind> kind_named(std::string_view type) {
  if (type == "snapshot")
    return Kind::Snapshot;
  if (type == "update")
    return Kind::Update;
  if (type == "afterhours")
    return Kind::AfterHours;
  if (type == "ping")
    return Kind::Ping;
  return std::nullopt;
}

bool read_kind(json::Cursor& cursor, std::optional<Kind>& kind) {
  if (cursor.peek() != '"')
    return cursor.fail("\"type\" is not a string");
  std::string_view type;
  if (!cursor.read_string_view(type))
    return false;
  kind = kind_named(type);
  return kind ? true : cursor.fail("\"type\" names no message kind");
}

// Where a message's records go while it is decoded.
struct Decoding {
  RecordPool<SymbolRow>& symbol_rows;
  RecordPool<AhRow>& ah_rows;
};

bool read_payload(json::Cursor& cursor, Kind kind, const Decoding& into) {
  switch (kind) {
    case Kind::Snapshot:
    case Kind::Update:
      return read_records(cursor, into.symbol_rows);
    case Kind::AfterHours:
      return read_records(cursor, into.ah_rows);
    case Kind::Ping:
      return cursor.skip_value();
  }
  return cursor.fail("unknown kind");
}

bool read_message_object(json::Cursor& cursor, const Decoding& into, std::optional<Kind>& kind) {
  bool symbols_seen = false;
  // The "symbols" text when it came before "type", with the depth it sits at.
  std::optional<json::Cursor> held_symbols;
  const bool read = cursor.read_object([&](std::string_view key) {
    if (key == "type") {
      if (kind)
        return cursor.fail("duplicate key");
      return read_kind(cursor, kind);
    }
    if (key == "symbols") {
      if (symbols_seen)
        return cursor.fail("duplicate key");
      symbols_seen = true;
      if (kind)
        return read_payload(cursor, *kind, into);
      const char* start = cursor.position();
      const int depth = cursor.depth();
      if (!cursor.skip_value())
        return false;
      const std::string_view text(start, static_cast<std::size_t>(cursor.position() - start));
      held_symbols.emplace(text, depth, cursor.offset_of(start));
      return true;
    }
    return cursor.skip_value();
  });
  if (!read)
    return false;
  if (!kind)
    return cursor.fail("missing \"type\"");
  if (*kind == Kind::Ping)
    return true;
  if (!symbols_seen)
    return cursor.fail("missing \"symbols\"");
  if (!held_symbols)
    return true;
  return read_payload(*held_symbols, *kind, into) || cursor.fail(held_symbols->failure());
}

// ["type"] for a ping, ["type", [records...]] for the list kinds.
bool read_message_array(json::Cursor& cursor, const Decoding& into, std::optional<Kind>& kind) {
  std::size_t count = 0;
  const bool read = cursor.read_array(
      [&](std::size_t index) {
        if (index == 0)
          return read_kind(cursor, kind);
        if (index == 1 && *kind != Kind::Ping)
          return read_payload(cursor, *kind, into);
        return cursor.fail("too many elements in the message array");
      },
      &count);
  if (!read)
    return false;
  if (count == 0)
    return cursor.fail("empty message array");
  if (*kind == Kind::Ping)
    return true;
  return count == 2 || cursor.fail("missing the list of records");
}

}  // namespace

void MessageDecoder::reclaim() {
  reclaim_records(message_, symbol_rows_, ah_rows_);
}

Expected<WsMessage*, DecodeError> MessageDecoder::decode(std::string_view text) {
  reclaim();
  json::Cursor cursor(text);
  const Decoding into{symbol_rows_, ah_rows_};
  std::optional<Kind> kind;
  bool read = false;
  switch (cursor.peek()) {
    case '{':
      read = read_message_object(cursor, into, kind);
      break;
    case '[':
      read = read_message_array(cursor, into, kind);
      break;
    default:
      read = cursor.fail("message is neither an object nor an array");
  }
  if (read && !cursor.at_end())
    read = cursor.fail("trailing text after the message");
  if (!read)
    return Unexpected{DecodeError{cursor.failure().reason, cursor.failure().offset}};
  switch (*kind) {
    case Kind::Snapshot:
      message_.emplace<Snapshot>().symbols = std::exchange(symbol_rows_.records, {});
      break;
    case Kind::Update:
      message_.emplace<Update>().symbols = std::exchange(symbol_rows_.records, {});
      break;
    case Kind::AfterHours:
      message_.emplace<AfterHoursGainers>().symbols = std::exchange(ah_rows_.records, {});
      break;
    case Kind::Ping:
      break;
  }
  return &message_;
}

Expected<WsMessage, DecodeError> decode_ws_message(std::string_view text) {
  MessageDecoder decoder;
  auto decoded = decoder.decode(text);
  if (!decoded)
    return Unexpected{decoded.error()};
  return std::move(**decoded);
}

}  // namespace scanner
