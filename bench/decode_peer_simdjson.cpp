// The simdjson On-Demand peer of the decode bench. simdjson generates its
// On-Demand reader only for the instruction set a file is compiled for, so
// this file is compiled for AVX2 (as simdjson's own builds of the reader
// are) and the bench runs it only on a processor that has it.

#include <simdjson.h>

#include "decode_peers.hpp"
#include "peer_row_writer.hpp"

namespace scanner::bench {

namespace {

namespace ondemand = simdjson::ondemand;

static_assert(SimdjsonOnDemandPeer::PADDING >= simdjson::SIMDJSON_PADDING);

// Whether only whitespace follows the document's value.
bool at_end(ondemand::document& document) {
  return document.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

bool read_value(RowWriter& writer, Field field, ondemand::value& value, std::uint32_t& valued) {
  if (field == UNKNOWN)
    return true;  // skipped by the iterator
  if (!(bit(field) & REQUIRED)) {
    bool is_null = false;
    if (value.is_null().get(is_null))
      return false;
    if (is_null)
      return true;
  }
  valued |= bit(field);
  switch (field) {
    case SYM:
    case NAME:
    case SECTOR: {
      std::string_view text;
      return !value.get_string().get(text) && writer.text(field, text);
    }
    case VOL:
    case FLOAT:
    case TC:
    case VPM: {
      std::int64_t number = 0;
      return !value.get_int64().get(number) && writer.integer(field, number);
    }
    case HODC: {
      std::uint64_t number = 0;
      return !value.get_uint64().get(number) &&
             number <= std::numeric_limits<std::uint32_t>::max() &&
             writer.integer(field, static_cast<std::int64_t>(number));
    }
    default: {
      double number = 0;
      return !value.get_double().get(number) && writer.floating(field, number);
    }
  }
}

// The message's kind from its "type" text.
template <class Value>
bool read_kind(Value&& value, PeerMessage& out) {
  std::string_view type;
  if (value.get_string().get(type))
    return false;
  out.snapshot = type == "snapshot";
  return out.snapshot || type == "update";
}

// A record's members in the text's order, each dispatched by its key.
bool read_members(ondemand::object& record, RowWriter& writer, std::uint32_t& valued) {
  for (auto member : record) {
    ondemand::field field;
    std::string_view key;
    if (std::move(member).get(field) || field.unescaped_key().get(key))
      return false;
    const Field known = field_of(key);
    if (!writer.see(known) || !read_value(writer, known, field.value(), valued))
      return false;
  }
  return true;
}

// A record's fields looked up in declared order; a left-out optional field
// costs a pass over the record's other members.
bool read_in_declared_order(ondemand::object& record, RowWriter& writer, std::uint32_t& valued) {
  for (unsigned index = SYM; index != UNKNOWN; ++index) {
    const auto field = static_cast<Field>(index);
    ondemand::value value;
    const auto found = record[KEYS[field]].get(value);
    if (found == simdjson::NO_SUCH_FIELD && !(bit(field) & REQUIRED))
      continue;
    if (found || !writer.see(field) || !read_value(writer, field, value, valued))
      return false;
  }
  return true;
}

// The message object with its "type" and "symbols" in any order, each
// record read by `read_record`.
template <class ReadRecord>
bool decode_message(ondemand::parser& parser, std::string_view text, PeerMessage& out,
                    ReadRecord read_record) {
  ondemand::document document;
  ondemand::object message;
  if (parser.iterate(text, text.size() + SimdjsonOnDemandPeer::PADDING).get(document) ||
      document.get_object().get(message))
    return false;
  bool type_seen = false;
  bool symbols_seen = false;
  std::size_t count = 0;
  RowWriter writer;
  for (auto member : message) {
    ondemand::field field;
    std::string_view key;
    if (std::move(member).get(field) || field.unescaped_key().get(key))
      return false;
    if (key == "type") {
      if (type_seen || !read_kind(field.value(), out))
        return false;
      type_seen = true;
    } else if (key == "symbols") {
      ondemand::array list;
      if (symbols_seen || field.value().get_array().get(list))
        return false;
      symbols_seen = true;
      for (auto element : list) {
        ondemand::object record;
        if (element.get_object().get(record))
          return false;
        writer.begin(next_row(out.rows, count++));
        std::uint32_t valued = 0;
        if (!read_record(record, writer, valued) || !writer.finish(valued))
          return false;
      }
    }
  }
  if (!type_seen || !symbols_seen || !at_end(document))
    return false;
  out.rows.resize(count);
  return true;
}

}  // namespace

struct SimdjsonOnDemandPeer::Parser : ondemand::parser {};

SimdjsonOnDemandPeer::SimdjsonOnDemandPeer() : parser_(std::make_unique<Parser>()) {}
SimdjsonOnDemandPeer::~SimdjsonOnDemandPeer() = default;

bool SimdjsonOnDemandPeer::runs_here() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("pclmul");
}

bool SimdjsonOnDemandPeer::decode(std::string_view text, PeerMessage& out) {
  return decode_message(*parser_, text, out, read_members);
}

bool SimdjsonOnDemandPeer::decode_in_declared_order(std::string_view text, PeerMessage& out) {
  return decode_message(*parser_, text, out, read_in_declared_order);
}

}  // namespace scanner::bench
