// The message grammar on top of the JSON cursor, in one pass straight into
// the records. The only value read twice is a "symbols" list that comes
// before "type" in its object: its kind is not known yet, so its text is
// validated, held, and decoded once the object has ended.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "feed/json_cursor.hpp"
#include "feed/record_fields.hpp"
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

// Field names are a few bytes long: a plain loop beats a call to memcmp.
bool same_name(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i])
      return false;
  }
  return true;
}

template <class Record>
std::size_t find_field(std::string_view key) {
  constexpr auto& fields = RecordFields<Record>::fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (same_name(fields[i].key, key))
      return i;
  }
  return fields.size();
}

constexpr std::uint32_t field_bit(std::size_t index) {
  return std::uint32_t{1} << index;
}

// Where reading the members in declared order stopped.
enum class InOrder { Failed, Closed, Diverged };

// The feed writes the fields of a record in declared order and leaves out
// the optional ones it has no value for. This reads members while they come
// that way, each with its field's reader inlined, and stops before the
// first member that does not (Diverged), for the general loop to go on.
template <class Record, std::size_t I = 0>
InOrder read_in_declared_order(json::Cursor& cursor, Record& record, std::uint32_t& seen) {
  constexpr auto& fields = RecordFields<Record>::fields;
  if constexpr (I == fields.size()) {
    return InOrder::Diverged;
  } else {
    constexpr auto& field = fields[I];
    if (cursor.take_member_name(field.plain_key)) {
      seen |= field_bit(I);
      if (!field.read(cursor, record))
        return InOrder::Failed;
      switch (cursor.take_separator('}')) {
        case json::Cursor::Separator::Comma:
          return read_in_declared_order<Record, I + 1>(cursor, record, seen);
        case json::Cursor::Separator::Close:
          return InOrder::Closed;
        case json::Cursor::Separator::Invalid:
          return InOrder::Failed;
      }
    }
    if constexpr (!field.required) {
      return read_in_declared_order<Record, I + 1>(cursor, record, seen);
    } else {
      return InOrder::Diverged;
    }
  }
}

template <class Record>
bool read_record_object(json::Cursor& cursor, Record& record) {
  constexpr auto& fields = RecordFields<Record>::fields;
  constexpr std::uint32_t required = required_field_mask<Record>();
  if (!cursor.open('{'))
    return false;
  std::uint32_t seen = 0;
  if (!cursor.close_if_empty('}')) {
    const InOrder in_order = read_in_declared_order(cursor, record, seen);
    if (in_order == InOrder::Failed)
      return false;
    // Keys in any other order, unknown keys and repeated ones land here.
    const auto read_member = [&](std::string_view key) {
      const std::size_t index = find_field<Record>(key);
      if (index == fields.size())
        return cursor.skip_value();
      if ((seen & field_bit(index)) != 0)
        return cursor.fail("duplicate key");
      seen |= field_bit(index);
      return fields[index].read(cursor, record);
    };
    if (in_order == InOrder::Diverged && !cursor.read_members(read_member))
      return false;
  }
  // Optional fields never seen keep their default: none.
  return (seen & required) == required || cursor.fail("missing required field");
}

// Element I of a record array, and the separator after it.
template <class Record, std::size_t I>
bool read_positional_field(json::Cursor& cursor, Record& record) {
  constexpr auto& fields = RecordFields<Record>::fields;
  if (!fields[I].read(cursor, record))
    return false;
  const auto separator = cursor.take_separator(']');
  if constexpr (I + 1 < fields.size()) {
    return separator == json::Cursor::Separator::Comma ||
           (separator == json::Cursor::Separator::Close && cursor.fail("record array too short"));
  } else {
    return separator == json::Cursor::Separator::Close ||
           (separator == json::Cursor::Separator::Comma && cursor.fail("record array too long"));
  }
}

template <class Record, std::size_t... I>
bool read_positional_fields(json::Cursor& cursor, Record& record, std::index_sequence<I...>) {
  return (read_positional_field<Record, I>(cursor, record) && ...);
}

template <class Record>
bool read_record_array(json::Cursor& cursor, Record& record) {
  constexpr auto& fields = RecordFields<Record>::fields;
  if (!cursor.open('['))
    return false;
  if (cursor.close_if_empty(']'))
    return cursor.fail("record array too short");
  return read_positional_fields(cursor, record, std::make_index_sequence<fields.size()>());
}

template <class Record>
bool read_record(json::Cursor& cursor, Record& record) {
  switch (cursor.peek()) {
    case '{':
      return read_record_object(cursor, record);
    case '[':
      return read_record_array(cursor, record);
    default:
      return cursor.fail("record is neither an object nor an array");
  }
}

template <class Record>
bool read_records(json::Cursor& cursor, std::vector<Record>& records) {
  if (cursor.peek() != '[')
    return cursor.fail("\"symbols\" is not an array");
  const char* list_start = cursor.position();
  return cursor.read_array([&](std::size_t index) {
    if (index == 1) {
      // Rows of one message are alike in size: the first one tells how many
      // the rest of the text can hold, which spares the vector its regrowth.
      const auto first_row_bytes = static_cast<std::size_t>(cursor.position() - list_start);
      const auto remaining_bytes = static_cast<std::size_t>(cursor.end() - cursor.position());
      // A quarter more covers the usual spread of row lengths. The estimate
      // trusts the first row only so far: a tiny row followed by megabytes
      // of an ignored member must not reserve many times the text's size.
      const std::size_t estimate = 1 + remaining_bytes / first_row_bytes * 5 / 4;
      const std::size_t bound =
          1 + remaining_bytes * MAX_RESERVED_BYTES_PER_TEXT_BYTE / sizeof(Record);
      records.reserve(std::min(estimate, bound));
    }
    return read_record(cursor, records.emplace_back());
  });
}

bool read_payload(json::Cursor& cursor, Kind kind, WsMessage& message) {
  switch (kind) {
    case Kind::Snapshot:
      return read_records(cursor, message.emplace<Snapshot>().symbols);
    case Kind::Update:
      return read_records(cursor, message.emplace<Update>().symbols);
    case Kind::AfterHours:
      return read_records(cursor, message.emplace<AfterHoursGainers>().symbols);
    case Kind::Ping:
      message.emplace<Ping>();
      return cursor.skip_value();
  }
  return cursor.fail("unknown kind");
}

bool read_message_object(json::Cursor& cursor, WsMessage& message) {
  std::optional<Kind> kind;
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
        return read_payload(cursor, *kind, message);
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
  if (*kind == Kind::Ping) {
    message.emplace<Ping>();
    return true;
  }
  if (!symbols_seen)
    return cursor.fail("missing \"symbols\"");
  if (!held_symbols)
    return true;
  return read_payload(*held_symbols, *kind, message) || cursor.fail(held_symbols->failure());
}

// ["type"] for a ping, ["type", [records...]] for the list kinds.
bool read_message_array(json::Cursor& cursor, WsMessage& message) {
  std::optional<Kind> kind;
  std::size_t count = 0;
  const bool read = cursor.read_array(
      [&](std::size_t index) {
        if (index == 0)
          return read_kind(cursor, kind);
        if (index == 1 && *kind != Kind::Ping)
          return read_payload(cursor, *kind, message);
        return cursor.fail("too many elements in the message array");
      },
      &count);
  if (!read)
    return false;
  if (count == 0)
    return cursor.fail("empty message array");
  if (*kind == Kind::Ping) {
    message.emplace<Ping>();
    return true;
  }
  return count == 2 || cursor.fail("missing the list of records");
}

}  // namespace

Expected<WsMessage, DecodeError> decode_ws_message(std::string_view text) {
  json::Cursor cursor(text);
  WsMessage message;
  bool read = false;
  switch (cursor.peek()) {
    case '{':
      read = read_message_object(cursor, message);
      break;
    case '[':
      read = read_message_array(cursor, message);
      break;
    default:
      read = cursor.fail("message is neither an object nor an array");
  }
  if (read && !cursor.at_end())
    read = cursor.fail("trailing text after the message");
  if (!read)
    return Unexpected{DecodeError{cursor.failure().reason, cursor.failure().offset}};
  return message;
}

}  // namespace scanner
