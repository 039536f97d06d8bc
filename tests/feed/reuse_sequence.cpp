#include "feed/reuse_sequence.hpp"

#include <string>
#include <utility>
#include <vector>

#include "feed/encode_ws_message.hpp"
#include "feed/ws_message.hpp"

namespace scanner {
namespace {

constexpr const char* LONG_SECTOR = "Communication Services and More";

SymbolRow full_row(std::string sym, double last, std::string name) {
  return SymbolRow{.sym = std::move(sym),
                   .name = std::move(name),
                   .last = last,
                   .chg = 1.25,
                   .vol = 1000,
                   .rvol = 2.5,
                   .float_shares = 123456,
                   .gap = -0.5,
                   .hod = last + 1,
                   .hodc = 3,
                   .dvol = 5e6,
                   .mcap = 9e9,
                   .sector = LONG_SECTOR,
                   .tc = 30,
                   .vpm = 40};
}

// Only the required fields: every optional one is none.
SymbolRow bare_row(std::string sym, double last) {
  return SymbolRow{.sym = std::move(sym), .last = last, .vol = 7, .hod = last, .dvol = 1};
}

std::string snapshot(std::vector<SymbolRow> rows, MessageForm form = MessageForm::Object) {
  return encode_ws_message(Snapshot{std::move(rows)}, form);
}

std::string update(std::vector<SymbolRow> rows, MessageForm form = MessageForm::Object) {
  return encode_ws_message(Update{std::move(rows)}, form);
}

std::string after_hours(std::vector<AhRow> rows) {
  return encode_ws_message(AfterHoursGainers{std::move(rows)});
}

}  // namespace

std::vector<std::string> message_sequence() {
  const std::string long_name = "A Company Name Well Beyond Fifteen Bytes";
  return {
      snapshot({full_row("AAA", 1, long_name), full_row("BBB", 2, long_name + " Two"),
                full_row("CCC", 3, "Short"), full_row("DDDDDDDDDDD", 4, long_name)}),
      // Fewer records, their optional fields left out or null.
      update({bare_row("BBB", 5), bare_row("EEE", 6)}),
      // Rejected in the fourth record, after three were written.
      R"({"type":"update","symbols":[)" +
          std::string(R"({"sym":"X1","last":1,"vol":2,"hod":3,"hodc":4,"dvol":5,"tc":6,"vpm":7},)"
                      R"({"sym":"X2","name":"Written Before The Failure Came","last":1,"vol":2,)"
                      R"("hod":3,"hodc":4,"dvol":5,"sector":"Some Sector Text","tc":6,"vpm":7},)"
                      R"(["X3","N",1,null,2,null,null,null,3,4,5,null,null,6,7],)"
                      R"({"sym":"X4","last":"one"}]})"),
      // More records than the last good message, positional, with nulls.
      update({full_row("AAA", 7, "Tiny"), bare_row("F", 8), full_row("GGG", 9, long_name),
              bare_row("HHH", 10), full_row("III", 11, long_name + long_name)},
             MessageForm::Positional),
      after_hours({AhRow{.sym = "AH1", .name = long_name, .last = 1, .prev = 2, .chg = 3},
                   AhRow{.sym = "AH2", .last = 4}}),
      R"({"type":"ping"})",
      // Keys in another order, an unknown one, and "symbols" before "type".
      R"({"symbols":[{"vpm":1,"tc":2,"dvol":3,"hodc":4,"hod":5,"vol":6,"last":7,"sym":"AAA",)"
      R"("extra":[1,2]}],"type":"update"})",
      // Rejected after its whole list was read.
      update({full_row("ZZZ", 1, long_name)}) + " x",
      snapshot({full_row("Q", 1, "Q Corp"), bare_row("R", 2), full_row("S", 3, long_name)}),
      // A text that outgrows the capacity its record kept.
      update({full_row("Q", 4, long_name + long_name + long_name)}),
      after_hours({AhRow{.sym = "AH3", .name = "Short"}}),
      "not json at all",
      update({}),
      snapshot({bare_row("ONE", 1)}, MessageForm::Positional),
  };
}

}  // namespace scanner
