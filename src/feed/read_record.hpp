#pragma once
// Inside the feed only, for the message decoder: reading one record, as an
// object or as a positional array, into a record that may hold an earlier
// message's values. Every field is either read or set back to its default,
// so nothing of the earlier record survives into the new one.
//
// Templates in a header of their own so that the decoder's one source
// instantiates them with every field's reader inlined.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "feed/json_cursor.hpp"
#include "feed/record_fields.hpp"

namespace scanner {
// Unnamed: only the decoder's source reads this header, and local functions
// are inlined into the message grammar as they were when they lived there.
namespace {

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

}  // namespace
}  // namespace scanner
