// The message grammar on top of the JSON cursor, in one pass straight into
// the records. The only value read twice is a "symbols" list that comes
// before "type" in its object: its kind is not known yet, so its text is
// validated, held, and decoded once the object has ended.
//
// Records are written over in place when the decoder kept them from an
// earlier message: every field is either read or set back to its default,
// so nothing of the earlier record survives into the new one.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "feed/json_cursor.hpp"
#include "feed/message_decoder.hpp"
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
constexpr bool same_name(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i])
      return false;
  }
  return true;
}

// Keys that come out of order are found by a perfect hash of their length
// and first and last bytes, whose multipliers are searched for at compile
// time: one table look-up and one compare instead of a walk over the keys.
template <class Record>
class FieldIndex {
 public:
  static constexpr std::size_t NONE = RecordFields<Record>::fields.size();

  static std::size_t find(std::string_view key) noexcept {
    if (key.empty())
      return NONE;
    const std::size_t index = TABLE.slots[slot(key, TABLE.first_factor, TABLE.last_factor)];
    return index != NONE && same_name(RecordFields<Record>::fields[index].key, key) ? index : NONE;
  }

 private:
  static constexpr std::size_t SLOTS = 64;

  struct Table {
    unsigned first_factor = 0;
    unsigned last_factor = 0;
    std::array<std::uint8_t, SLOTS> slots{};
  };

  static constexpr std::size_t slot(std::string_view key, unsigned first_factor,
                                    unsigned last_factor) noexcept {
    return (static_cast<unsigned char>(key.front()) * first_factor +
            static_cast<unsigned char>(key.back()) * last_factor + key.size()) %
           SLOTS;
  }

  static constexpr Table build() {
    constexpr auto& fields = RecordFields<Record>::fields;
    for (unsigned first_factor = 1; first_factor < SLOTS; ++first_factor) {
      for (unsigned last_factor = 1; last_factor < SLOTS; ++last_factor) {
        Table table{first_factor, last_factor, {}};
        table.slots.fill(static_cast<std::uint8_t>(NONE));
        bool collision = false;
        for (std::size_t i = 0; i < fields.size() && !collision; ++i) {
          auto& entry = table.slots[slot(fields[i].key, first_factor, last_factor)];
          collision = entry != NONE;
          entry = static_cast<std::uint8_t>(i);
        }
        if (!collision)
          return table;
      }
    }
    throw "no perfect hash for these keys";
  }

  static constexpr Table TABLE = build();
};

template <class Record>
std::size_t find_field(std::string_view key) {
  return FieldIndex<Record>::find(key);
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
constexpr std::uint32_t all_fields_mask() {
  return (std::uint32_t{1} << RecordFields<Record>::fields.size()) - 1;
}

// Unrolled over the optional fields, each reset inlined: about every other
// row of a feed leaves some optional field out.
template <class Record, std::size_t... I>
void reset_fields(Record& record, std::uint32_t fields_to_reset, std::index_sequence<I...>) {
  constexpr auto& fields = RecordFields<Record>::fields;
  const auto reset_if_asked = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
    if constexpr (!fields[J].required) {
      if ((fields_to_reset & field_bit(J)) != 0)
        fields[J].reset(record);
    }
  };
  (reset_if_asked(std::integral_constant<std::size_t, I>()), ...);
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
  if ((seen & required) != required)
    return cursor.fail("missing required field");
  // Optional fields never seen are none, whatever a reused record held.
  if (const std::uint32_t unseen = ~seen & ~required & all_fields_mask<Record>(); unseen != 0)
    reset_fields(record, unseen, std::make_index_sequence<fields.size()>());
  return true;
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

// Spares kept whatever the list's length: a feed's lists vary a little from
// one message to the next.
constexpr std::size_t MIN_KEPT_SPARES = 1024;

// Spares wait for a longer list, but only about as many as the last list
// had: a whole snapshot's records kept through a session of small updates
// would double the memory that the rows take. The oldest spares go, with
// the array that held them.
template <class Record>
void trim_spares(std::vector<Record>& spare, std::size_t list_length) {
  const std::size_t keep = std::max(list_length, MIN_KEPT_SPARES);
  if (spare.size() <= keep)
    return;
  std::vector<Record> kept(std::make_move_iterator(spare.end() - std::ptrdiff_t(keep)),
                           std::make_move_iterator(spare.end()));
  spare = std::move(kept);
}

// Reads a record list into the pool's records, writing over those kept from
// an earlier message and taking spare ones before making new ones. On
// success the list is exactly as long as the message's; the records beyond
// its end move to the spares.
template <class Record>
bool read_records(json::Cursor& cursor, RecordPool<Record>& pool) {
  if (cursor.peek() != '[')
    return cursor.fail("\"symbols\" is not an array");
  std::vector<Record>& records = pool.records;
  const char* list_start = cursor.position();
  std::size_t count = 0;
  const bool read = cursor.read_array(
      [&](std::size_t index) {
        if (index == 1) {
          // Rows of one message are alike in size: the first one tells how
          // many the rest of the text can hold, which spares the vector its
          // regrowth. A quarter more covers the usual spread of row lengths.
          // The estimate trusts the first row only so far: a tiny row
          // followed by megabytes of an ignored member must not reserve many
          // times the text's size.
          const auto first_row_bytes = static_cast<std::size_t>(cursor.position() - list_start);
          const auto remaining_bytes = static_cast<std::size_t>(cursor.end() - cursor.position());
          const std::size_t estimate = 1 + remaining_bytes / first_row_bytes * 5 / 4;
          const std::size_t bound =
              1 + remaining_bytes * MAX_RESERVED_BYTES_PER_TEXT_BYTE / sizeof(Record);
          records.reserve(std::min(estimate, bound));
        }
        if (index == records.size()) {
          if (pool.spare.empty()) {
            records.emplace_back();
          } else {
            records.push_back(std::move(pool.spare.back()));
            pool.spare.pop_back();
          }
        }
        return read_record(cursor, records[index]);
      },
      &count);
  if (!read)
    return false;
  if (pool.spare.empty() && count < records.size() / 2) {
    // Much shorter than the list before (an update after a snapshot): the
    // few records move to a list of their own and the long list's array
    // holds the spares, rather than a second array as long being made.
    std::vector<Record> head(std::make_move_iterator(records.begin()),
                             std::make_move_iterator(records.begin() + std::ptrdiff_t(count)));
    pool.spare = std::exchange(records, std::move(head));
  } else {
    while (records.size() > count) {
      pool.spare.push_back(std::move(records.back()));
      records.pop_back();
    }
  }
  trim_spares(pool.spare, count);
  return true;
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
  std::visit(
      [&](auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, Snapshot> || std::is_same_v<Kind, Update>) {
          symbol_rows_.records = std::exchange(kind.symbols, {});
        } else if constexpr (std::is_same_v<Kind, AfterHoursGainers>) {
          ah_rows_.records = std::exchange(kind.symbols, {});
        }
      },
      message_);
  message_.emplace<Ping>();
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

std::size_t MessageDecoder::kept_symbol_records() const {
  std::size_t in_message = 0;
  if (const auto* snapshot = std::get_if<Snapshot>(&message_))
    in_message = snapshot->symbols.size();
  else if (const auto* update = std::get_if<Update>(&message_))
    in_message = update->symbols.size();
  return in_message + symbol_rows_.records.size() + symbol_rows_.spare.size();
}

}  // namespace scanner
