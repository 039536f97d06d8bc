/*
 * Builds row lists with two event-driven JSON parsers, Boost.JSON's basic_parser and RapidJSON's
 * Reader, held to one grammar. Each parser calls a thin handler that forwards its events to
 * MessageEvents, which tracks the nesting depth and the latest key and writes values straight into
 * the caller's PeerMessage. A false return from an event ends the parse as a refusal. After an
 * error-free parse finish() must still run: it checks that the message was complete and cuts the
 * list to the records read. A refused text can leave `out` partly overwritten.
 */
#include "decode_peers.hpp"

#include <rapidjson/reader.h>

#include <boost/json/basic_parser_impl.hpp>

#include "peer_row_writer.hpp"
// The library's compiled part (its parser's stack, its error codes), built
// here: Debian ships Boost.JSON's headers without its library.
#include <boost/json/src.hpp>
#include <boost/system/errc.hpp>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace scanner::bench {

namespace {

// A record's writer that also remembers which fields were null, for the
// event readers that see a null as its own event.
class EventRowWriter {
 public:
  // Both masks restart with each record; a bit kept from the previous one would make a field this
  // record leaves out look present.
  void begin(SymbolRow& row) {
    writer_.begin(row);
    nulls_ = 0;
    seen_ = 0;
  }
  bool see(Field field) {
    if (field != UNKNOWN)
      seen_ |= bit(field);
    return writer_.see(field);
  }
  RowWriter& values() { return writer_; }
  bool null(Field field) {
    if (field != UNKNOWN)
      nulls_ |= bit(field);
    return writer_.null(field);
  }
  // Only fields that held a value count as given: with seen_ 0b111 and nulls_ 0b010 the writer
  // gets 0b101.
  bool finish() { return writer_.finish(seen_ & ~nulls_); }

 private:
  RowWriter writer_;
  std::uint32_t nulls_ = 0;
  std::uint32_t seen_ = 0;
};

// The message grammar for readers that report events (RapidJSON's and
// Boost.JSON's): the message object, its "type" and "symbols", and each
// record of the list; values of unknown keys are skipped whatever they hold.
class MessageEvents {
 public:
  // Leaves out_ null, for the handler that is built along with the Boost parser;
  // BoostJsonPeer::decode puts a bound object in its place before any event arrives.
  MessageEvents() = default;
  explicit MessageEvents(PeerMessage& out) : out_(&out) {}

  // Steps one level into the message or into a skipped value. In {"symbols":[{"x":[1,[2]]}]}, with
  // x an unknown key, depth_ goes 1, 2, 3, then the two inner arrays take skip_ to 1 and 2 while
  // depth_ stays 3.
  bool begin_container(bool object) {
    if (skip_ != 0) {
      ++skip_;
      return true;
    }
    switch (depth_) {
      case 0:
        depth_ = object ? 1 : 0;
        return object;
      case 1:
        if (top_key_ == TopKey::Symbols && !object) {
          depth_ = 2;
          count_ = 0;
          return true;
        }
        // An object or array under "type", or an object under "symbols", is refused here.
        return skip_unknown(top_key_ == TopKey::Other);
      case 2:
        if (!object)
          return false;
        // Rows are written in place in out_->rows, so count_, not the vector's size, tells how
        // many belong to this message.
        row_.begin(next_row(out_->rows, count_++));
        depth_ = 3;
        return true;
      default:
        return skip_unknown(field_ == UNKNOWN);
    }
  }

  // Skipped values unwind first; depth_ moves only once skip_ is back at 0. Leaving a record (3 to
  // 2) checks its fields, and leaving the message object (1 to 0) marks the message complete.
  bool end_container() {
    if (skip_ != 0) {
      --skip_;
      return true;
    }
    --depth_;
    if (depth_ == 2)
      return row_.finish();
    if (depth_ == 0)
      done_ = true;
    return true;
  }

  bool key(std::string_view key) {
    if (skip_ != 0)
      return true;
    if (depth_ == 1) {
      top_key_ = key == "type" ? TopKey::Type : key == "symbols" ? TopKey::Symbols : TopKey::Other;
      if (top_key_ == TopKey::Other)
        return true;
      const auto seen = top_key_ == TopKey::Type ? &type_seen_ : &symbols_seen_;
      // A second "type" or "symbols" is refused, while unknown keys, which returned above, may
      // repeat.
      if (*seen)
        return false;
      *seen = true;
      return true;
    }
    field_ = field_of(key);
    return row_.see(field_);
  }

  bool string(std::string_view text) {
    if (skip_ != 0)
      return true;
    if (depth_ == 1) {
      if (top_key_ != TopKey::Type)
        return top_key_ == TopKey::Other;
      if (text == "snapshot" || text == "update") {
        out_->snapshot = text == "snapshot";
        // Separate from type_seen_, which is set by the key before its value is known. "type" may
        // also come after "symbols", as no row depends on the kind.
        list_kind_ = true;
        return true;
      }
      return false;
    }
    // A string standing directly in the list (depth 2) or as the whole text (depth 0) fails here.
    return depth_ == 3 && row_.values().text(field_, text);
  }

  bool integer(std::int64_t value) {
    return skip_ != 0 || (depth_ == 3 ? row_.values().integer(field_, value) : top_other());
  }
  // The value may still fit in int64_t: RapidJSON reports non-negative integers too large for 32
  // bits this way, so 5000000000 arrives here, while Boost.JSON does so only beyond int64_t's
  // range.
  bool large_integer(std::uint64_t value) {
    return skip_ != 0 || (depth_ == 3 ? row_.values().large_integer(field_, value) : top_other());
  }
  bool floating(double value) {
    return skip_ != 0 || (depth_ == 3 ? row_.values().floating(field_, value) : top_other());
  }
  bool null() { return skip_ != 0 || (depth_ == 3 ? row_.null(field_) : top_other()); }
  bool boolean() { return skip_ != 0 || (depth_ == 3 ? row_.values().other(field_) : top_other()); }

  // After the whole text: one complete message of a list kind.
  bool finish() {
    if (!done_ || !list_kind_ || !symbols_seen_)
      return false;
    // Drops rows left from an earlier, longer message: after 10,000 rows, an update of 500 ends
    // with 500.
    out_->rows.resize(count_);
    return true;
  }

 private:
  enum class TopKey { Type, Symbols, Other };

  // A scalar as the value of a message member: only an unknown key's.
  bool top_other() const { return depth_ == 1 && top_key_ == TopKey::Other; }
  bool skip_unknown(bool unknown) {
    if (unknown)
      skip_ = 1;
    return unknown;
  }

  PeerMessage* out_ = nullptr;
  int depth_ = 0;  // 1 in the message object, 2 in its list, 3 in a record
  int skip_ = 0;   // depth within a skipped value
  TopKey top_key_ = TopKey::Other;
  Field field_ = UNKNOWN;
  bool type_seen_ = false;
  bool symbols_seen_ = false;
  bool list_kind_ = false;
  bool done_ = false;
  std::size_t count_ = 0;
  EventRowWriter row_;
};

// Boost.JSON's handler: its events go to MessageEvents; a text split into
// parts (escaped or long strings) is gathered first.
class BoostHandler {
 public:
  // basic_parser requires these four limits of its handler; at the maximum of size_t they put no
  // practical bound on a text.
  static constexpr std::size_t max_object_size = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_array_size = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_key_size = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_string_size = std::numeric_limits<std::size_t>::max();
  using error_code = boost::json::error_code;
  using string_view = boost::json::string_view;

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_array_begin(error_code& ec) { return check(events.begin_container(false), ec); }
  bool on_array_end(std::size_t, error_code& ec) { return check(events.end_container(), ec); }
  bool on_object_begin(error_code& ec) { return check(events.begin_container(true), ec); }
  bool on_object_end(std::size_t, error_code& ec) { return check(events.end_container(), ec); }
  bool on_string_part(string_view s, std::size_t, error_code&) {
    part_.append(s.data(), s.size());
    return true;
  }
  bool on_string(string_view s, std::size_t, error_code& ec) {
    return check(whole(s, [&](std::string_view text) { return events.string(text); }), ec);
  }
  bool on_key_part(string_view s, std::size_t, error_code&) {
    part_.append(s.data(), s.size());
    return true;
  }
  bool on_key(string_view s, std::size_t, error_code& ec) {
    return check(whole(s, [&](std::string_view text) { return events.key(text); }), ec);
  }
  // The number's pieces can be ignored, since the events below carry the parsed value.
  bool on_number_part(string_view, error_code&) { return true; }
  bool on_int64(std::int64_t i, string_view, error_code& ec) {
    return check(events.integer(i), ec);
  }
  bool on_uint64(std::uint64_t u, string_view, error_code& ec) {
    return check(events.large_integer(u), ec);
  }
  bool on_double(double d, string_view, error_code& ec) { return check(events.floating(d), ec); }
  bool on_bool(bool, error_code& ec) { return check(events.boolean(), ec); }
  bool on_null(error_code& ec) { return check(events.null(), ec); }
  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }

  MessageEvents events;

 private:
  // A handler that returns false must also set `ec`: decode() learns of the refusal from it.
  static bool check(bool accepted, error_code& ec) {
    if (!accepted)
      ec = boost::system::errc::make_error_code(boost::system::errc::invalid_argument);
    return accepted;
  }
  // An unsplit text is passed on as a view, without a copy. Otherwise `last` is the final piece:
  // "ab" gathered, then "cd", gives "abcd". Keys and strings can share the buffer because one ends
  // before the next begins.
  template <class Take>
  bool whole(string_view last, Take take) {
    if (part_.empty())
      return take(std::string_view(last.data(), last.size()));
    part_.append(last.data(), last.size());
    const bool accepted = take(part_);
    part_.clear();
    return accepted;
  }

  std::string part_;
};

}  // namespace

struct BoostJsonPeer::Parser : boost::json::basic_parser<BoostHandler> {
  Parser() : basic_parser(boost::json::parse_options{}) {}
};

BoostJsonPeer::BoostJsonPeer() : parser_(std::make_unique<Parser>()) {}
// Defined here, where Parser is a complete type, as destroying the owned parser requires.
BoostJsonPeer::~BoostJsonPeer() = default;

bool BoostJsonPeer::decode(std::string_view text, PeerMessage& out) {
  // The parser is kept between texts, so its state is reset, and the whole MessageEvents is
  // replaced so that depth, flags and row count start over.
  parser_->reset();
  parser_->handler().events = MessageEvents(out);
  boost::json::error_code ec;
  // `false` says no more text follows, so a truncated document is an error. Parsing stops after
  // the document, so other characters behind it show as used < text.size().
  const std::size_t used = parser_->write_some(false, text.data(), text.size(), ec);
  return !ec && used == text.size() && parser_->handler().events.finish();
}

// RapidJSON -----------------------------------------------------------------

namespace {

struct RapidHandler {
  explicit RapidHandler(PeerMessage& out) : events(out) {}

  bool Null() { return events.null(); }
  bool Bool(bool) { return events.boolean(); }
  bool Int(int i) { return events.integer(i); }
  bool Uint(unsigned u) { return events.integer(u); }
  bool Int64(std::int64_t i) { return events.integer(i); }
  bool Uint64(std::uint64_t u) { return events.large_integer(u); }
  bool Double(double d) { return events.floating(d); }
  // Called only when numbers are parsed as strings, which FLAGS below does not ask for.
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
  bool String(const char* s, rapidjson::SizeType n, bool) { return events.string({s, n}); }
  bool StartObject() { return events.begin_container(true); }
  bool Key(const char* s, rapidjson::SizeType n, bool) { return events.key({s, n}); }
  bool EndObject(rapidjson::SizeType) { return events.end_container(); }
  bool StartArray() { return events.begin_container(false); }
  bool EndArray(rapidjson::SizeType) { return events.end_container(); }

  MessageEvents events;
};

}  // namespace

// Parsing in situ writes unescaped strings back into `text`, so the caller must refill the buffer
// before decoding it again.
bool RapidJsonPeer::decode(std::vector<char>& text, PeerMessage& out) {
  // The in-situ stream knows no length and relies on the terminating NUL to find the end.
  if (text.empty() || text.back() != '\0')
    return false;
  RapidHandler handler(out);
  rapidjson::Reader reader;
  rapidjson::InsituStringStream stream(text.data());
  // Full precision gives correctly rounded doubles, which matters where rows are compared for
  // exact equality; encoding validation makes malformed UTF-8 a parse error.
  constexpr unsigned FLAGS = rapidjson::kParseInsituFlag | rapidjson::kParseFullPrecisionFlag |
                             rapidjson::kParseValidateEncodingFlag;
  return !reader.Parse<FLAGS>(stream, handler).IsError() && handler.events.finish();
}

}  // namespace scanner::bench
