/*
 * Turns a message into JSON text by visiting its variant: the alternative's type picks the kind
 * name at compile time, and its records follow as a list. The form is handed down to each record,
 * so envelope and rows are both objects or both arrays. The writers append to one string local to
 * the call.
 */
#include "feed/encode_ws_message.hpp"

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "feed/json_writer.hpp"
#include "feed/record_fields.hpp"
#include "feed/ws_message.hpp"

namespace scanner {

namespace {

// Generous for the usual row, so that a message grows its text rarely.
constexpr std::size_t BYTES_PER_ROW_ESTIMATE = 256;

template <class Record>
void write_record(std::string& out, const Record& record, MessageForm form) {
  // A flag, not the field's index, places the commas: an object may leave out its first fields.
  bool first = true;
  out.push_back(form == MessageForm::Object ? '{' : '[');
  for (const auto& field : RecordFields<Record>::fields) {
    // Arrays skip nothing, since a value there is known only by its position.
    if (form == MessageForm::Object && !field.has_value(record))
      continue;
    if (!first)
      out.push_back(',');
    first = false;
    if (form == MessageForm::Object) {
      json::write_string(out, field.key);
      out.push_back(':');
    }
    field.write(out, record);
  }
  out.push_back(form == MessageForm::Object ? '}' : ']');
}

template <class Record>
void write_records(std::string& out, const std::vector<Record>& records, MessageForm form) {
  out.push_back('[');
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i != 0)
      out.push_back(',');
    write_record(out, records[i], form);
  }
  out.push_back(']');
}

template <class Kind>
constexpr std::string_view type_of() {
  if constexpr (std::is_same_v<Kind, Snapshot>)
    return "snapshot";
  if constexpr (std::is_same_v<Kind, Update>)
    return "update";
  if constexpr (std::is_same_v<Kind, AfterHoursGainers>)
    return "afterhours";
  if constexpr (std::is_same_v<Kind, Ping>)
    return "ping";
}

}  // namespace

std::string encode_ws_message(const WsMessage& message, MessageForm form) {
  return std::visit(
      [form](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        std::string out;
        out.push_back(form == MessageForm::Object ? '{' : '[');
        if (form == MessageForm::Object)
          out.append("\"type\":");
        json::write_string(out, type_of<Kind>());
        // Discarded at compile time for a ping, which ends as {"type":"ping"} or ["ping"].
        if constexpr (!std::is_same_v<Kind, Ping>) {
          // The 16 covers the fixed text still to come: at most 11 bytes of ,"symbols": and 3
          // closing or opening brackets.
          out.reserve(out.size() + 16 + kind.symbols.size() * BYTES_PER_ROW_ESTIMATE);
          out.append(form == MessageForm::Object ? ",\"symbols\":" : ",");
          write_records(out, kind.symbols, form);
        }
        out.push_back(form == MessageForm::Object ? '}' : ']');
        return out;
      },
      message);
}

}  // namespace scanner
