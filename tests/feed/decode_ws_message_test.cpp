/*
 * Checks decode_ws_message against tables of JSON texts, each paired with the message it must give
 * or with rejection. Most texts start from one valid row, in which a member is changed, dropped or
 * added before the row is wrapped in an update; the expected message gets the matching change on
 * base_row(). The table functions feed expect_decodes_as, which decodes each text and compares
 * whole messages. Tests that loop over offsets, digit counts or string scans call the decoder
 * themselves. The base row is written twice, as raw JSON and as a struct, and the two must be kept
 * in step.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "feed/json_string_scan_choice.hpp"
#include "feed/ws_message.hpp"

namespace scanner {
namespace {

using namespace std::string_literals;

// A valid row with every field present, as raw JSON values in declared order.
// Cases change one value, drop one, or add members, and say what that gives.
struct RawField {
  // Views a string literal in base_fields(), so it stays valid after the vector holding it is
  // gone.
  std::string_view key;
  // JSON source text, not a decoded value: a string carries its own quotes, so the symbol takes
  // six characters here and four in base_row().
  std::string value;
};

// The order matters: array records carry no names, so row_array() relies on each value standing at
// its field's position. A field added here needs its counterpart in base_row(), or the cases that
// expect an unchanged row fail.
std::vector<RawField> base_fields() {
  return {{"sym", R"("AAPL")"},
          {"name", R"("Apple Inc.")"},
          {"last", "187.25"},
          {"chg", "-1.5"},
          {"vol", "1000"},
          {"rvol", "2.5"},
          {"float", "15000000"},
          {"gap", "0.75"},
          {"hod", "190"},
          {"hodc", "4"},
          {"dvol", "187250"},
          {"mcap", "2.9e12"},
          {"sector", R"("Technology")"},
          {"tc", "321"},
          {"vpm", "12"}};
}

// The decoded counterpart of base_fields(). Integers in float fields show up here as doubles, such
// as 190 for hod becoming 190.0.
SymbolRow base_row() {
  return SymbolRow{.sym = "AAPL",
                   .name = "Apple Inc.",
                   .last = 187.25,
                   .chg = -1.5,
                   .vol = 1000,
                   .rvol = 2.5,
                   .float_shares = 15000000,
                   .gap = 0.75,
                   .hod = 190.0,
                   .hodc = 4,
                   .dvol = 187250.0,
                   .mcap = 2.9e12,
                   .sector = "Technology",
                   .tc = 321,
                   .vpm = 12};
}

// Builds the expected row for a case: the callback edits a fresh copy of the base row, so cases
// cannot affect each other. It runs before this returns, which is why callbacks may capture locals
// by reference.
template <class Change>
SymbolRow row_with(Change change) {
  SymbolRow row = base_row();
  change(row);
  return row;
}

// The base row as an object, with `key` set to `value` (dropped when none),
// and `extra` members appended.
std::string row_object(std::string_view key = "", std::optional<std::string> value = {},
                       std::string_view extra = "") {
  // The default key is empty and matches no base field, so row_object() with no arguments gives
  // the base row unchanged.
  std::string text = "{";
  for (const auto& field : base_fields()) {
    std::optional<std::string> raw = field.value;
    // The one named field takes the caller's value, and an absent value means the field is left
    // out. row_object("hod") therefore drops hod, while row_object("last", "null") keeps the
    // member and gives it a JSON null.
    if (field.key == key)
      raw = value;
    if (!raw)
      continue;
    // Anything longer than the opening brace means a member is already written. Testing the text
    // rather than a loop index keeps the commas right when the first field is the dropped one.
    if (text.size() > 1)
      text += ',';
    text += '"' + std::string(field.key) + "\":" + *raw;
  }
  // At most one field is dropped, so there is always a member before this comma.
  if (!extra.empty())
    text += ","s + std::string(extra);
  return text + "}";
}

// The base row as an array, with the element at `key`'s position set to `value`.
std::string row_array(std::string_view key = "", std::string value = "") {
  // Unlike row_object(), this cannot leave a field out, since a missing element would shift the
  // later ones to the wrong fields. Cases with 14 or 16 elements are made separately.
  std::string text = "[";
  for (const auto& field : base_fields()) {
    if (text.size() > 1)
      text += ',';
    text += field.key == key ? value : field.value;
  }
  return text + "]";
}

// The records are pasted in as they are: several must already be joined by commas, and broken JSON
// passes through untouched, which the rejection cases need.
std::string update_of(const std::string& records) {
  return R"({"type":"update","symbols":[)" + records + "]}";
}

// The outer braces make the message and the inner ones its list, here of a single row.
Update update_with(SymbolRow row) {
  return Update{{std::move(row)}};
}

// The null name is matched by leaving name out of the expected row below. The same row also
// appears in array form in message_cases(), as seven values in this order.
constexpr std::string_view AH_ROW =
    R"({"sym":"X","name":null,"last":2,"prev":1,"chg":100,"vol":5,"dvol":10})";
const AhRow AH_EXPECTED{.sym = "X", .last = 2, .prev = 1, .chg = 100, .vol = 5, .dvol = 10};

// nested_arrays(3) gives [[[]]], which adds exactly three levels to the depth of the place it is
// put in.
std::string nested_arrays(int levels) {
  return std::string(static_cast<std::size_t>(levels), '[') +
         std::string(static_cast<std::size_t>(levels), ']');
}

struct Case {
  // Shown in the trace when a check fails, so it should tell the case apart from the others in its
  // table.
  std::string name;
  std::string text;
  std::optional<WsMessage> expected;  // none: the text is rejected
};

// Stands in the expected column of the tables, where a bare empty optional would be hard to read.
const std::optional<WsMessage> REJECTED;

// Covers the shape of the message around its rows. Depth counts every open object and array, with
// 127 accepted and 128 rejected. In a ping, the object is level 1, so 126 nested arrays reach 127.
// A member of a row already sits inside the message object, the symbols array and the row object,
// so 124 more reach 127 and 125 reach 128.
std::vector<Case> message_cases() {
  // A type may follow the symbols, so a row's verdict can depend on what comes later: a ping
  // accepts symbols of any kind, while an update with a bad row is rejected. The limits that hold
  // for the whole text still apply in a ping, so symbols given twice or nested too deep are
  // rejected there as well.
  return {
      {"ping object", R"({"type":"ping"})", Ping{}},
      {"ping ignores symbols of any kind and other members",
       R"({"symbols":"x","type":"ping","a":[1,{"b":null}],"a":true})", Ping{}},
      {"ping array", R"(["ping"])", Ping{}},
      {"ping array with an element", R"(["ping",[]])", REJECTED},
      {"symbols before type", R"({"symbols":[)" + row_object() + R"(],"type":"update"})",
       update_with(base_row())},
      {"symbols before type, bad row", R"({"symbols":[{"sym":1}],"type":"update"})", REJECTED},
      {"kind names are case-sensitive", R"({"type":"Snapshot","symbols":[]})", REJECTED},
      {"unknown kind", R"({"type":"quote","symbols":[]})", REJECTED},
      {"type not a string", R"({"type":1,"symbols":[]})", REJECTED},
      {"type missing", R"({"symbols":[]})", REJECTED},
      {"type twice", R"({"type":"update","type":"update","symbols":[]})", REJECTED},
      {"symbols twice", R"({"type":"update","symbols":[],"symbols":[]})", REJECTED},
      {"symbols twice in a ping", R"({"type":"ping","symbols":[],"symbols":[]})", REJECTED},
      {"snapshot without symbols", R"({"type":"snapshot"})", REJECTED},
      {"snapshot with an empty list", R"({"type":"snapshot","symbols":[]})", Snapshot{}},
      {"symbols an object", R"({"type":"snapshot","symbols":{}})", REJECTED},
      {"symbols a string", R"({"type":"snapshot","symbols":"[]"})", REJECTED},
      {"symbols null", R"({"type":"snapshot","symbols":null})", REJECTED},
      {"null record", R"({"type":"update","symbols":[null]})", REJECTED},
      {"string record", R"({"type":"update","symbols":["AAPL"]})", REJECTED},
      {"top-level string", R"("ping")", REJECTED},
      {"top-level number", "1", REJECTED},
      {"top-level null", "null", REJECTED},
      {"empty text", "", REJECTED},
      {"only whitespace", " \n", REJECTED},
      {"surrounding whitespace", " \t\r\n{\"type\":\"ping\"} \n", Ping{}},
      {"a second object after", R"({"type":"ping"}{"type":"ping"})", REJECTED},
      {"trailing character", R"({"type":"ping"}x)", REJECTED},
      {"trailing comma in object", R"({"type":"ping",})", REJECTED},
      {"unclosed object", R"({"type":"ping")", REJECTED},
      {"empty message array", "[]", REJECTED},
      {"list kind array without list", R"(["snapshot"])", REJECTED},
      {"list kind array with two lists", R"(["snapshot",[],[]])", REJECTED},
      {"array type not a string", R"([1,[]])", REJECTED},
      {"snapshot array with an array record", R"(["snapshot",[)" + row_array() + "]]",
       Snapshot{{base_row()}}},
      {"afterhours object", R"({"type":"afterhours","symbols":[)" + std::string(AH_ROW) + "]}",
       AfterHoursGainers{{AH_EXPECTED}}},
      {"afterhours array record", R"(["afterhours",[["X",null,2,1,100,5,10]]])",
       AfterHoursGainers{{AH_EXPECTED}}},
      {"afterhours array record too short", R"(["afterhours",[["X",null,2,1,100,5]]])", REJECTED},
      {"afterhours row without chg",
       R"({"type":"afterhours","symbols":[{"sym":"X","last":2,"prev":1,"vol":5,"dvol":10}]})",
       REJECTED},
      {"afterhours rows are not symbol rows",
       R"({"type":"afterhours","symbols":[)" + row_object() + "]}", REJECTED},
      {"escaped member names",
       R"({"\u0074ype":"upd\u0061te","symbols":[{"s\u0079m":"A","last":1,"vol":1,"hod":1,"hodc":1,"dvol":1,"tc":1,"vpm":1}]})",
       update_with(SymbolRow{
           .sym = "A", .last = 1, .vol = 1, .hod = 1, .hodc = 1, .dvol = 1, .tc = 1, .vpm = 1})},
      {"a name twice, once escaped", update_of(row_object("", {}, R"("s\u0079m":"B")")), REJECTED},
      {"ping nested 127 deep", R"({"type":"ping","x":)" + nested_arrays(126) + "}", Ping{}},
      {"ping nested 128 deep", R"({"type":"ping","x":)" + nested_arrays(127) + "}", REJECTED},
      {"row member nested 127 deep", update_of(row_object("", {}, R"("x":)" + nested_arrays(124))),
       update_with(base_row())},
      {"row member nested 128 deep", update_of(row_object("", {}, R"("x":)" + nested_arrays(125))),
       REJECTED},
      {"held symbols nested 128 deep",
       R"({"symbols":[)" + row_object("", {}, R"("x":)" + nested_arrays(125)) +
           R"(],"type":"ping"})",
       REJECTED},
  };
}

// Covers one field at a time: its type, its range, and whether null or absence is allowed.
// Optional fields come out empty for both null and missing, while required ones reject both.
// Integer fields refuse a fraction or exponent even when the value is whole, so 150.0 and 1e2 fail
// for vol.
std::vector<Case> field_cases() {
  // Takes a finished record, so object and array rows share the same wrapping.
  const auto update = [](std::string record) { return update_of(record); };
  // The limits are tested on both sides: 4294967295 fits hodc and 4294967296 does not, and the
  // int64 fields are treated alike at 9223372036854775807 and one above. For doubles,
  // 9007199254740993 is 2^53 + 1, halfway between the neighbours 2^53 and 2^53 + 2, and the tie
  // goes to the even one, 9007199254740992. Too large a float is rejected, but too small a one
  // becomes zero.
  return {
      {"all fields", update(row_object()), update_with(base_row())},
      {"all fields as an array", update(row_array()), update_with(base_row())},
      {"integer in a float field", update(row_object("last", "12")),
       update_with(row_with([](SymbolRow& r) { r.last = 12.0; }))},
      {"integer field with fraction", update(row_object("vol", "150.0")), REJECTED},
      {"integer field with exponent", update(row_object("vol", "1e2")), REJECTED},
      {"int64 minimum", update(row_object("vol", "-9223372036854775808")),
       update_with(row_with([](SymbolRow& r) { r.vol = INT64_MIN; }))},
      {"int64 maximum", update(row_object("tc", "9223372036854775807")),
       update_with(row_with([](SymbolRow& r) { r.tc = INT64_MAX; }))},
      {"int64 overflow", update(row_object("tc", "9223372036854775808")), REJECTED},
      {"int64 underflow", update(row_object("vpm", "-9223372036854775809")), REJECTED},
      {"int64 of twenty digits", update(row_object("vpm", "10000000000000000000")), REJECTED},
      {"optional integer with fraction", update(row_object("float", "1.5")), REJECTED},
      {"optional integer null", update(row_object("float", "null")),
       update_with(row_with([](SymbolRow& r) { r.float_shares.reset(); }))},
      {"hodc negative", update(row_object("hodc", "-1")), REJECTED},
      {"hodc minus zero", update(row_object("hodc", "-0")),
       update_with(row_with([](SymbolRow& r) { r.hodc = 0; }))},
      {"hodc maximum", update(row_object("hodc", "4294967295")),
       update_with(row_with([](SymbolRow& r) { r.hodc = 4294967295u; }))},
      {"hodc overflow", update(row_object("hodc", "4294967296")), REJECTED},
      {"hodc with fraction", update(row_object("hodc", "4.0")), REJECTED},
      {"float field a string", update(row_object("last", R"("12")")), REJECTED},
      {"float field true", update(row_object("last", "true")), REJECTED},
      {"required field null", update(row_object("last", "null")), REJECTED},
      {"required field missing", update(row_object("hod")), REJECTED},
      {"required text null", update(row_object("sym", "null")), REJECTED},
      {"text field a number", update(row_object("sym", "1")), REJECTED},
      {"optional text a number", update(row_object("name", "5")), REJECTED},
      {"optional float null", update(row_object("chg", "null")),
       update_with(row_with([](SymbolRow& r) { r.chg.reset(); }))},
      {"optional float missing", update(row_object("chg")),
       update_with(row_with([](SymbolRow& r) { r.chg.reset(); }))},
      {"optional texts missing", update(row_object("name")),
       update_with(row_with([](SymbolRow& r) { r.name.reset(); }))},
      {"array optional null", update(row_array("sector", "null")),
       update_with(row_with([](SymbolRow& r) { r.sector.reset(); }))},
      {"array required null", update(row_array("vol", "null")), REJECTED},
      {"array of 14", update(R"(["AAPL",null,1,null,1,null,null,null,1,1,1,null,null,1])"),
       REJECTED},
      {"array of 16", update(row_array().insert(1, "1,")), REJECTED},
      {"unknown members ignored, also repeated",
       update(row_object("", {}, R"("extra":{"a":[1,2,{"b":"c"}]},"extra":"\u00e9","":null)")),
       update_with(base_row())},
      {"sym twice", update(row_object("", {}, R"("sym":"MSFT")")), REJECTED},
      {"keys in any order",
       update(
           R"({"vpm":12,"tc":321,"sector":"Technology","mcap":2.9e12,"dvol":187250,"hodc":4,"hod":190,"gap":0.75,"float":15000000,"rvol":2.5,"vol":1000,"chg":-1.5,"last":187.25,"name":"Apple Inc.","sym":"AAPL"})"),
       update_with(base_row())},
      // Floats are read correctly rounded; integers of any size are JSON.
      {"huge integer in a float field",
       update(row_object("mcap", "123456789012345678901234567890")),
       update_with(row_with([](SymbolRow& r) { r.mcap = 1.2345678901234568e29; }))},
      {"float overflow", update(row_object("dvol", "1e400")), REJECTED},
      {"negative float overflow", update(row_object("chg", "-1e400")), REJECTED},
      {"float underflow", update(row_object("gap", "1e-400")),
       update_with(row_with([](SymbolRow& r) { r.gap = 0.0; }))},
      {"subnormal float", update(row_object("gap", "4e-320")),
       update_with(row_with([](SymbolRow& r) { r.gap = 4e-320; }))},
      {"2^53 + 1 rounds to even", update(row_object("dvol", "9007199254740993")),
       update_with(row_with([](SymbolRow& r) { r.dvol = 9007199254740992.0; }))},
      {"halfway between doubles",
       update(row_object("last", "1.00000000000000011102230246251565404236316680908203125")),
       update_with(row_with([](SymbolRow& r) { r.last = 1.0; }))},
      {"just above halfway",
       update(row_object("last", "1.00000000000000011102230246251565404236316680908203126")),
       update_with(row_with([](SymbolRow& r) { r.last = 1.0000000000000002; }))},
      {"many fraction digits", update(row_object("last", "0.1000000000000000055511151231257827")),
       update_with(row_with([](SymbolRow& r) { r.last = 0.1; }))},
      {"exponent forms", update(row_object("rvol", "25E-1")),
       update_with(row_with([](SymbolRow& r) { r.rvol = 2.5; }))},
      {"huge integer ignored", update(row_object("", {}, R"("x":123456789012345678901234567890)")),
       update_with(base_row())},
  };
}

// Where the quick paths for numbers hand over to the exact, slow one: at
// 2^53 for the significand, 10^22 for the power of ten, eight digits for a
// wide step, and near the end of the text for the wide loads.
std::vector<Case> number_boundary_cases() {
  // Puts the number in a float field, in the middle of the row, so plenty of text follows it.
  const auto last = [](std::string text) { return update_of(row_object("last", text)); };
  const auto last_is = [](double value) {
    // The callback reads value by reference, which holds because row_with() calls it at once.
    return update_with(row_with([&](SymbolRow& r) { r.last = value; }));
  };
  // The same for an integer field, where a digit run must end at the comma: a point or exponent
  // after it rejects the row.
  const auto vol = [](std::string text) { return update_of(row_object("vol", text)); };
  const auto vol_is = [](std::int64_t value) {
    return update_with(row_with([&](SymbolRow& r) { r.vol = value; }));
  };
  // With the point removed, 900719925474099.2 has the significand 9007199254740992, exactly 2^53,
  // and 900719925474099.3 has one more, so the pair stands on both sides of that limit. The
  // expected doubles are written as the same decimals in C++. In the last two cases three closing
  // brackets follow the number: from the digit 7 to the end there are four bytes, fewer than an
  // eight-byte read needs.
  return {
      {"2^53 with a fraction", last("900719925474099.2"), last_is(900719925474099.2)},
      {"2^53 + 1 with a fraction", last("900719925474099.3"), last_is(900719925474099.3)},
      {"2^53 + 1 as seventeen digits", last("90071992547409.93"), last_is(90071992547409.93)},
      {"10^22", last("1e22"), last_is(1e22)},
      {"10^23", last("1e23"), last_is(1e23)},
      {"10^-22", last("1e-22"), last_is(1e-22)},
      {"10^-23", last("1e-23"), last_is(1e-23)},
      {"nineteen digits, fraction", last("1234567890.123456789"), last_is(1234567890.123456789)},
      {"twenty digits, fraction", last("1234567890.1234567891"), last_is(1234567890.1234567891)},
      {"leading zero in a float field", last("01.5"), REJECTED},
      {"minus then leading zero", last("-00"), REJECTED},
      {"zero then fraction", last("0.001"), last_is(0.001)},
      {"minus without digits", last("-.5"), REJECTED},
      {"seven digits", vol("1234567"), vol_is(1234567)},
      {"eight digits", vol("12345678"), vol_is(12345678)},
      {"nine digits", vol("123456789"), vol_is(123456789)},
      {"sixteen digits", vol("1234567890123456"), vol_is(1234567890123456)},
      {"seventeen digits", vol("12345678901234567"), vol_is(12345678901234567)},
      {"eight digits then a fraction", vol("12345678.5"), REJECTED},
      {"eight digits then an exponent", vol("12345678e1"), REJECTED},
      {"digits at the very end of the text",
       R"(["update",[)" + row_array("vpm", "123456789") + "]]",
       update_with(row_with([](SymbolRow& r) { r.vpm = 123456789; }))},
      {"short digits at the very end of the text", R"(["update",[)" + row_array("vpm", "7") + "]]",
       update_with(row_with([](SymbolRow& r) { r.vpm = 7; }))},
  };
}

// Member names match by their plain form first; every other spelling must
// still mean the same, and duplicates count across both ways of matching.
std::vector<Case> member_name_cases() {
  // Near misses must be ignored rather than taken for a field: sxm has the length, first byte and
  // last byte of sym, and lastx begins with last. Order must not matter either: chg may be left
  // out of its place and given after vpm, but giving it twice there is a duplicate, as is a second
  // vpm right after the first.
  return {
      {"a longer key that starts like a known one",
       update_of(row_object("", {}, R"("lastx":"a","symbols":1,"vo":2)")), update_with(base_row())},
      {"keys with a known key's length and first and last bytes",
       update_of(row_object("", {}, R"("sxm":1,"nAme":2,"lXst":3,"sEctor":4,"":5)")),
       update_with(base_row())},
      {"whitespace around every token",
       update_of(
           R"( { "sym" : "AAPL" , "name" :"Apple Inc." ,"last": 187.25,"chg":-1.5,"vol":1000,"rvol":2.5,"float":15000000,"gap":0.75,"hod":190,"hodc":4,"dvol":187250,"mcap":2.9e12,"sector":"Technology","tc":321,"vpm" : 12 } )"),
       update_with(base_row())},
      {"an optional field left out, then given last",
       update_of(row_object("chg", std::nullopt, R"("chg":3.5)")),
       update_with(row_with([](SymbolRow& r) { r.chg = 3.5; }))},
      {"an optional field left out, then given twice",
       update_of(row_object("chg", std::nullopt, R"("chg":3.5,"chg":4)")), REJECTED},
      {"a field in order, then again out of order", update_of(row_object("", {}, R"("vpm":1)")),
       REJECTED},
      {"an empty record", update_of("{}"), REJECTED},
      {"an empty record array", update_of("[]"), REJECTED},
  };
}

// Runs a few string contents with offset plain characters in front, which moves the interesting
// byte to that place in the string. The result is read from the name field, so both finding the
// byte and decoding around it are checked.
void expect_strings_decode_at_offset(std::size_t offset) {
  SCOPED_TRACE(offset);
  const std::string before(offset, 'x');
  // The raw text goes between quotes unescaped, so it is JSON source; no expected text means the
  // message must be rejected.
  const auto name_decodes_as = [&](const std::string& raw, std::optional<std::string> text) {
    const auto decoded = decode_ws_message(update_of(row_object("name", '"' + raw + '"')));
    if (!text) {
      EXPECT_FALSE(decoded.has_value()) << raw;
      return;
    }
    // A failed assertion leaves just this lambda, so the remaining contents are still tried.
    ASSERT_TRUE(decoded.has_value()) << raw;
    EXPECT_EQ(std::get<Update>(*decoded).symbols.at(0).name, *text);
  };
  // Plain characters alone, so the closing quote is the byte to be found. At offset 0 this is the
  // empty string, which must be an empty text and not a missing name.
  name_decodes_as(before, before);
  name_decodes_as(before + R"(\n)" + "yz", before + "\nyz");
  name_decodes_as(before + R"(\")", before + "\"");
  name_decodes_as(before + "\xC3\xA9z", before + "\xC3\xA9z");
  // 0x7F is allowed raw in a JSON string, while 0x1F, two lines below, is the highest of the
  // control characters that must be escaped. Together they catch a comparison that is off or
  // treats bytes as signed.
  name_decodes_as(before + "\x7Fz", before + "\x7Fz");
  name_decodes_as(before + "\x1Fz", std::nullopt);
  // 0xC3 opens a two-byte character and needs a byte from 0x80 to 0xBF after it. Here a
  // parenthesis follows, and in the next case the closing quote does.
  name_decodes_as(before + "\xC3(z", std::nullopt);
  name_decodes_as(before + "\xC3", std::nullopt);
}

// Strings are scanned in blocks of 16 and 32 bytes, each way the CPU offers
// chosen at run time: escapes, control characters and multi-byte characters
// must be found wherever they fall in a block, by every way.
TEST(DecodeWsMessage, StringsAtEveryBlockOffset) {
  for (const json::StringScan scan :
       {json::StringScan::Words, json::StringScan::Sse2, json::StringScan::Avx2}) {
    // A scan this CPU does not offer is passed over, so the coverage depends on the machine
    // running the test.
    if (!json::string_scan_supported(scan))
      continue;
    SCOPED_TRACE(static_cast<int>(scan));
    // The choice outlives this test, so the earlier one is kept and put back below. Failed
    // assertions in the helper return from the helper, not from here, so the loop still reaches
    // that line.
    const json::StringScan before = json::use_string_scan(scan);
    // Offsets up to 70 go past two whole 32-byte blocks, so the byte falls at each place in a
    // block and also in what is left over after one.
    for (std::size_t offset = 0; offset <= 70; ++offset)
      expect_strings_decode_at_offset(offset);
    json::use_string_scan(before);
  }
}

// Every value must be valid JSON, the values nobody reads included.
std::vector<Case> json_text_cases() {
  // The row does not know x, so its value is skipped; a rejection here shows that skipped values
  // are checked too.
  const auto ignored = [](std::string value) {
    return update_of(row_object("", {}, R"("x":)" + value));
  };
  // For values that must also decode to the right text, through a field that is kept.
  const auto name = [](std::string value) { return update_of(row_object("name", value)); };
  const auto named = [](std::string text) {
    return update_with(row_with([&](SymbolRow& r) { r.name = text; }));
  };
  // The unterminated string is the first 30 characters of an update: 28 reach the opening bracket
  // of the list, then come the row's brace and the quote that opens sym, with nothing after it.
  // The expected text of the escapes case needs the s suffix, because a plain literal would end at
  // its embedded zero character and lose the full stop behind it.
  return {
      {"leading zero", ignored("01"), REJECTED},
      {"bare fraction point", ignored("1."), REJECTED},
      {"lone minus", ignored("-"), REJECTED},
      {"no integer part", ignored(".5"), REJECTED},
      {"plus sign", ignored("+1"), REJECTED},
      {"empty exponent", ignored("1e"), REJECTED},
      {"signed empty exponent", ignored("1e+"), REJECTED},
      {"hex number", ignored("0x10"), REJECTED},
      {"valid number forms", ignored("[-0,0.5,-1.5e-7,1E+2,0e0]"), update_with(base_row())},
      {"misspelt literal", ignored("tru"), REJECTED},
      {"capital literal", ignored("Null"), REJECTED},
      {"literals", ignored("[true,false,null]"), update_with(base_row())},
      {"raw control character", ignored("\"a\x01z\""), REJECTED},
      {"raw tab in a string", ignored("\"a\tz\""), REJECTED},
      {"unknown escape", ignored(R"("\x41")"), REJECTED},
      {"single quote escape", ignored(R"("\'")"), REJECTED},
      {"truncated \\u", ignored(R"("\u12")"), REJECTED},
      {"\\u with a non-hex digit", ignored(R"("\u12G4")"), REJECTED},
      {"unterminated string", update_of(row_object()).substr(0, 30), REJECTED},
      {"lone high surrogate", ignored(R"("\uD800")"), REJECTED},
      {"lone low surrogate", ignored(R"("\uDC00")"), REJECTED},
      {"high surrogate then a letter", ignored(R"("\uD800\u0041")"), REJECTED},
      {"bad UTF-8 continuation", ignored("\"\xC3\x28\""), REJECTED},
      {"overlong UTF-8", ignored("\"\xC0\xAF\""), REJECTED},
      {"UTF-8 surrogate", ignored("\"\xED\xA0\x80\""), REJECTED},
      {"UTF-8 above U+10FFFF", ignored("\"\xF4\x90\x80\x80\""), REJECTED},
      {"truncated UTF-8", ignored("\"\xE2\x82\""), REJECTED},
      {"UTF-8 outside strings", update_of(row_object()) + "\xC3\xA9", REJECTED},
      {"escapes decode", name(R"("q\"b\\s\/b\bf\fn\nr\rt\t\u00e9\u0000.")"),
       named("q\"b\\s/b\bf\fn\nr\rt\t\xC3\xA9\0."s)},
      {"surrogate pair is one character", name(R"("\uD83D\uDE00")"), named("\xF0\x9F\x98\x80")},
      {"raw UTF-8",
       name("\"Soci\xC3\xA9t\xC3\xA9 G\xC3\xA9n\xC3\xA9rale \xE2\x82\xAC\xF0\x9F\x98\x80\""),
       named("Soci\xC3\xA9t\xC3\xA9 G\xC3\xA9n\xC3\xA9rale \xE2\x82\xAC\xF0\x9F\x98\x80")},
      {"long ASCII string", name("\"" + std::string(100, 'x') + "\""),
       named(std::string(100, 'x'))},
  };
}

// Runs one table. A wrongly accepted text is reported and the loop goes on, but a wrongly rejected
// one ends the table, as there is no message to compare.
void expect_decodes_as(const std::vector<Case>& cases) {
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const auto decoded = decode_ws_message(test.text);
    if (!test.expected) {
      EXPECT_FALSE(decoded.has_value()) << "accepted: " << test.text;
      continue;
    }
    ASSERT_TRUE(decoded.has_value())
        << decoded.error().reason << " at " << decoded.error().offset << " in " << test.text;
    // Compares the kind of message as well as its rows, so a snapshot does not pass for an update
    // with the same content.
    EXPECT_TRUE(*decoded == *test.expected) << test.text;
  }
}

TEST(DecodeWsMessage, Messages) {
  expect_decodes_as(message_cases());
}
TEST(DecodeWsMessage, FieldValues) {
  expect_decodes_as(field_cases());
}
TEST(DecodeWsMessage, JsonText) {
  expect_decodes_as(json_text_cases());
}
TEST(DecodeWsMessage, NumberBoundaries) {
  expect_decodes_as(number_boundary_cases());
}
TEST(DecodeWsMessage, MemberNames) {
  expect_decodes_as(member_name_cases());
}

// The table cases cannot show this, because -0.0 == 0.0 holds; the sign bit has to be read
// directly. The last text is too small for a double and must keep its minus when it becomes zero.
TEST(DecodeWsMessage, KeepsTheSignOfZero) {
  for (const auto* text : {"-0", "-0.0", "-1e-400"}) {
    SCOPED_TRACE(text);
    const auto decoded = decode_ws_message(update_of(row_object("chg", text)));
    ASSERT_TRUE(decoded.has_value());
    const auto& chg = std::get<Update>(*decoded).symbols.at(0).chg;
    ASSERT_TRUE(chg.has_value());
    EXPECT_EQ(*chg, 0.0);
    EXPECT_TRUE(std::signbit(*chg));
  }
}

// Short decimals are read in one word with the point squeezed out, and
// hand over to the digit-run reader when they fill the word or stand too
// near the end of the text: every shape of digits, point and fraction, in
// the middle of a row and as the text's last value, must read as the
// correctly rounded double.
TEST(DecodeWsMessage, DecimalsOfEveryShape) {
  const std::string digits = "735091826401";
  // Here -1 stands for no point at all and 0 for a point with nothing after it. With three integer
  // digits the texts run 735, 735. and 735.3 up to nine fraction digits, taken from the second
  // digit on.
  for (int integer_digits = 1; integer_digits <= 12; ++integer_digits) {
    for (int fraction_digits = -1; fraction_digits <= 9; ++fraction_digits) {
      for (const std::string sign : {"", "-"}) {
        std::string text = sign + digits.substr(0, static_cast<std::size_t>(integer_digits));
        if (fraction_digits >= 0)
          text += "." + digits.substr(1, static_cast<std::size_t>(fraction_digits));
        SCOPED_TRACE(text);
        std::optional<double> expected;
        // A point without digits, as in 735., is not JSON, so expected stays empty and both
        // decodes below must fail.
        if (fraction_digits != 0) {
          double value = 0;
          // The standard library gives the correctly rounded double to compare with, and it
          // accepts the leading minus.
          std::from_chars(text.data(), text.data() + text.size(), value);
          expected = value;
        }
        const auto decoded = decode_ws_message(update_of(row_object("last", text)));
        ASSERT_EQ(decoded.has_value(), expected.has_value());
        if (expected) {
          EXPECT_EQ(std::get<Update>(*decoded).symbols.at(0).last, *expected);
        }
        // The number is the last value of the row, followed by three brackets and up to nine
        // spaces. This moves the end of the text from 3 to 12 bytes behind the number, across the
        // point where a whole word can still be read.
        for (std::size_t spaces = 0; spaces <= 9; ++spaces) {
          const std::string last_value =
              R"(["afterhours",[["X",null,2,1,100,5,)" + text + "]]]" + std::string(spaces, ' ');
          const auto at_end = decode_ws_message(last_value);
          ASSERT_EQ(at_end.has_value(), expected.has_value()) << spaces;
          if (expected) {
            EXPECT_EQ(std::get<AfterHoursGainers>(*at_end).symbols.at(0).dvol, *expected) << spaces;
          }
        }
      }
    }
  }
}

TEST(DecodeWsMessage, KeepsRowOrder) {
  // The symbols are out of alphabetical order and the middle record is an array, so neither
  // sorting nor grouping by record form would pass.
  const auto decoded =
      decode_ws_message(update_of(row_object("sym", R"("B")") + "," + row_array("sym", R"("A")") +
                                  "," + row_object("sym", R"("C")")));
  ASSERT_TRUE(decoded.has_value());
  std::vector<std::string> syms;
  for (const auto& row : std::get<Update>(*decoded).symbols)
    syms.push_back(row.sym);
  EXPECT_EQ(syms, (std::vector<std::string>{"B", "A", "C"}));
}

TEST(DecodeWsMessage, ReservesNoMoreThanASmallMultipleOfTheText) {
  // One tiny row, a second, then megabytes of a member the decoder skips:
  // judged by its first row, the text would seem to hold a hundred thousand.
  const std::string tiny = R"(["A",null,1,null,1,null,null,null,1,0,1,null,null,0,0])";
  // The padding comes after the list, so the text is long while the rows in it are just two.
  const std::string text = R"({"type":"update","symbols":[)" + tiny + "," + tiny +
                           R"(],"padding":")" + std::string(2'000'000, 'x') + R"("})";
  const auto decoded = decode_ws_message(text);
  ASSERT_TRUE(decoded.has_value());
  const auto& rows = std::get<Update>(*decoded).symbols;
  EXPECT_EQ(rows.size(), 2u);
  // Capacity is measured, not size, and through a reference to the decoded list, since a copy
  // would have a capacity of its own. One row is allowed on top of the multiple.
  EXPECT_LE(rows.capacity() * sizeof(SymbolRow),
            MAX_RESERVED_BYTES_PER_TEXT_BYTE * text.size() + sizeof(SymbolRow));
}

}  // namespace
}  // namespace scanner
