#pragma once
// The wire fields of SymbolRow and AhRow in declared order: their keys, and
// how each value is read from and written to JSON. The decoder and the
// encoder both walk these tables, so the two cannot drift apart.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "feed/json_cursor.hpp"
#include "feed/json_writer.hpp"
#include "feed/records.hpp"

namespace scanner {

namespace field_values {

// Copies `size` bytes, at least one word and at most two, as the first and
// the last word (which may overlap).
template <class Word>
[[gnu::always_inline]] inline void copy_first_and_last_word(char* to, const char* from,
                                                            std::size_t size) noexcept {
  Word first;
  Word last;
  std::memcpy(&first, from, sizeof first);
  std::memcpy(&last, from + size - sizeof last, sizeof last);
  std::memcpy(to, &first, sizeof first);
  std::memcpy(to + size - sizeof last, &last, sizeof last);
}

// Copies `size` bytes with a few fixed-size moves that may overlap, so that
// short texts need neither a call nor a loop.
[[gnu::always_inline]] inline void copy_short_text(char* to, const char* from,
                                                   std::size_t size) noexcept {
  struct SixteenBytes {
    char bytes[16];
  };
  if (size > 32) {
    std::memcpy(to, from, size);
  } else if (size >= 16) {
    copy_first_and_last_word<SixteenBytes>(to, from, size);
  } else if (size >= 8) {
    copy_first_and_last_word<std::uint64_t>(to, from, size);
  } else if (size >= 4) {
    copy_first_and_last_word<std::uint32_t>(to, from, size);
  } else if (size != 0) {
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  }
}

// Texts are copied out of the message once, straight at their final size,
// into the memory the record's text already holds when it is large enough
// (a decoder that reuses its records allocates nothing for them). A text no
// longer than the one it replaces, the usual case for a reused record, is
// cut to size and copied in place, without the general assignment's checks
// and calls.
[[gnu::always_inline]] inline void assign_text(std::string& out, std::string_view text) {
  if (text.size() <= out.size()) [[likely]] {
    out.erase(text.size());
    copy_short_text(out.data(), text.data(), text.size());
  } else {
    out.assign(text);
  }
}

inline bool read(json::Cursor& cursor, std::string& out) {
  std::string_view text;
  if (!cursor.read_string_view(text))
    return false;
  assign_text(out, text);
  return true;
}

inline bool read(json::Cursor& cursor, std::optional<std::string>& out) {
  if (cursor.peek() == 'n') {
    out.reset();
    return cursor.read_null();
  }
  std::string_view text;
  if (!cursor.read_string_view(text))
    return false;
  if (out) {
    assign_text(*out, text);
  } else {
    out.emplace(text);
  }
  return true;
}

// The number readers are inlined into each field's own reader, where the
// branches learn that field's usual form.
[[gnu::always_inline]] inline bool read(json::Cursor& cursor, double& out) {
  return cursor.read_double(out);
}

[[gnu::always_inline]] inline bool read(json::Cursor& cursor, std::int64_t& out) {
  return cursor.read_int64(out);
}

[[gnu::always_inline]] inline bool read(json::Cursor& cursor, std::uint32_t& out) {
  return cursor.read_uint32(out);
}

// Missing and null both mean none; anything else follows the base type.
template <class T>
[[gnu::always_inline]] inline bool read(json::Cursor& cursor, std::optional<T>& out) {
  if (cursor.peek() == 'n') {
    out.reset();
    return cursor.read_null();
  }
  return read(cursor, out.emplace());
}

inline void write(std::string& out, const std::string& value) {
  json::write_string(out, value);
}
inline void write(std::string& out, double value) {
  json::write_number(out, value);
}
inline void write(std::string& out, std::int64_t value) {
  json::write_number(out, value);
}
inline void write(std::string& out, std::uint32_t value) {
  json::write_number(out, value);
}

template <class T>
void write(std::string& out, const std::optional<T>& value) {
  if (value) {
    write(out, *value);
  } else {
    out.append("null");
  }
}

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <class T>
bool has_value(const T& value) {
  if constexpr (is_optional<T>) {
    return value.has_value();
  } else {
    return true;
  }
}

}  // namespace field_values

template <class Record>
struct RecordField {
  std::string_view key;
  json::PlainMemberName plain_key;  // the key as the feed writes it, for a fast match
  bool required;
  bool (*read)(json::Cursor&, Record&);
  void (*write)(std::string&, const Record&);
  bool (*has_value)(const Record&);
  void (*reset)(Record&);  // back to the default: none for an optional field
};

namespace record_field_detail {

template <auto Member>
struct MemberOf;

template <class Record, class Value, Value Record::*Member>
struct MemberOf<Member> {
  using RecordType = Record;
  using ValueType = Value;
};

}  // namespace record_field_detail

// Inlined where the decoder calls it through a constant table entry, so
// that one record's fields are read in one stretch of code.
template <auto Member, class Record>
[[gnu::always_inline]] inline bool read_member(json::Cursor& cursor, Record& record) {
  return field_values::read(cursor, record.*Member);
}

template <auto Member>
consteval auto record_field(std::string_view key) {
  using Record = typename record_field_detail::MemberOf<Member>::RecordType;
  using Value = typename record_field_detail::MemberOf<Member>::ValueType;
  return RecordField<Record>{
      key,
      json::PlainMemberName(key),
      !field_values::is_optional<Value>,
      &read_member<Member, Record>,
      [](std::string& out, const Record& record) { field_values::write(out, record.*Member); },
      [](const Record& record) { return field_values::has_value(record.*Member); },
      [](Record& record) { record.*Member = Value{}; },
  };
}

template <class Record>
struct RecordFields;

template <>
struct RecordFields<SymbolRow> {
  static constexpr std::array<RecordField<SymbolRow>, 15> fields = {
      record_field<&SymbolRow::sym>("sym"),
      record_field<&SymbolRow::name>("name"),
      record_field<&SymbolRow::last>("last"),
      record_field<&SymbolRow::chg>("chg"),
      record_field<&SymbolRow::vol>("vol"),
      record_field<&SymbolRow::rvol>("rvol"),
      record_field<&SymbolRow::float_shares>("float"),
      record_field<&SymbolRow::gap>("gap"),
      record_field<&SymbolRow::hod>("hod"),
      record_field<&SymbolRow::hodc>("hodc"),
      record_field<&SymbolRow::dvol>("dvol"),
      record_field<&SymbolRow::mcap>("mcap"),
      record_field<&SymbolRow::sector>("sector"),
      record_field<&SymbolRow::tc>("tc"),
      record_field<&SymbolRow::vpm>("vpm"),
  };
};

template <>
struct RecordFields<AhRow> {
  static constexpr std::array<RecordField<AhRow>, 7> fields = {
      record_field<&AhRow::sym>("sym"),   record_field<&AhRow::name>("name"),
      record_field<&AhRow::last>("last"), record_field<&AhRow::prev>("prev"),
      record_field<&AhRow::chg>("chg"),   record_field<&AhRow::vol>("vol"),
      record_field<&AhRow::dvol>("dvol"),
  };
};

// One bit per field, set for the fields that must be present and not null.
// The other fields are optional: absent means none.
template <class Record>
constexpr std::uint32_t required_field_mask() {
  std::uint32_t mask = 0;
  for (std::size_t i = 0; i < RecordFields<Record>::fields.size(); ++i) {
    if (RecordFields<Record>::fields[i].required)
      mask |= std::uint32_t{1} << i;
  }
  return mask;
}

}  // namespace scanner
