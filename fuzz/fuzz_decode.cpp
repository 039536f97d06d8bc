// Feeds arbitrary bytes to the message decoder. Besides the sanitizers'
// checks it holds the decoder to five promises:
//   - it accepts only texts that a strict JSON reader accepts too;
//   - a rejection points inside the text;
//   - what it accepts encodes, in either form, to a text that decodes to the
//     very same message;
//   - every way of scanning strings that the CPU offers (chosen at run time)
//     gives the same message or the same rejection;
//   - the program's way, one connection's messages through one decoder and
//     store that keep their memory from message to message, gives what a
//     fresh decode and store of each message give. The input's pieces
//     between NUL bytes (which no JSON text holds) are those messages, so
//     that one input can be a list growing, a rejected text, a list
//     shrinking.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "feed/encode_ws_message.hpp"
#include "feed/json_string_scan_choice.hpp"
#include "feed/market_state.hpp"
#include "feed/message_decoder.hpp"
#include "feed/ws_message.hpp"

namespace {

void require(bool promise_kept) {
  if (!promise_kept)
    __builtin_trap();
}

// nlohmann's reader as the judge of JSON text. It refuses numbers beyond the
// double range, which JSON itself allows (and our decoder accepts in members
// it ignores): that one refusal is no verdict.
class StrictJson : public nlohmann::json_sax<nlohmann::json> {
 public:
  static bool accepts_or_cannot_tell(std::string_view text) {
    StrictJson judge;
    return nlohmann::json::sax_parse(text, &judge) || judge.number_overflow_;
  }

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    constexpr int NUMBER_OVERFLOW = 406;
    number_overflow_ = error.id == NUMBER_OVERFLOW;
    return false;
  }

 private:
  bool number_overflow_ = false;
};

std::vector<std::string_view> pieces_of(std::string_view input) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t end = input.find('\0', start);
    pieces.push_back(input.substr(start, end - start));
    if (end == std::string_view::npos)
      return pieces;
    start = end + 1;
  }
}

bool same_store(const scanner::MarketState& a, const scanner::MarketState& b) {
  const auto hot_a = a.rows.hot_fields();
  const auto hot_b = b.rows.hot_fields();
  return std::equal(a.rows.begin(), a.rows.end(), b.rows.begin(), b.rows.end()) &&
         hot_a.size() == hot_b.size() &&
         (hot_a.empty() || std::memcmp(hot_a.data(), hot_b.data(), hot_a.size_bytes()) == 0) &&
         a.after_hours == b.after_hours;
}

// The pieces through one reused decoder and one applier, against fresh ones.
void check_reuse(std::string_view input) {
  scanner::MessageDecoder decoder;
  scanner::FeedApplier applier;
  scanner::Mutex<scanner::MarketState> reused(scanner::new_market_state(50));
  const auto fresh = scanner::make_shared_market_state(50);
  for (const std::string_view piece : pieces_of(input)) {
    const auto again = decoder.decode(piece);
    const auto once = scanner::decode_ws_message(piece);
    require(again.has_value() == once.has_value());
    require(!once || **again == *once);
    applier.apply(reused, piece);
    scanner::apply_feed_message(fresh, piece);
    require(same_store(*reused.lock(), *fresh->lock()));
  }
}

// The text decoded with each way of scanning strings, against the usual one.
void check_string_scans(std::string_view text,
                        const scanner::Expected<scanner::WsMessage, scanner::DecodeError>& usual) {
  using scanner::json::StringScan;
  for (const StringScan scan : {StringScan::Words, StringScan::Sse2, StringScan::Avx2}) {
    if (!scanner::json::string_scan_supported(scan))
      continue;
    const StringScan before = scanner::json::use_string_scan(scan);
    const auto decoded = scanner::decode_ws_message(text);
    scanner::json::use_string_scan(before);
    require(decoded.has_value() == usual.has_value());
    require(usual ? *decoded == *usual
                  : decoded.error().reason == usual.error().reason &&
                        decoded.error().offset == usual.error().offset);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_reuse(text);
  const auto decoded = scanner::decode_ws_message(text);
  check_string_scans(text, decoded);
  if (!decoded) {
    require(decoded.error().offset <= size);
    require(!decoded.error().reason.empty());
    return 0;
  }
  require(StrictJson::accepts_or_cannot_tell(text));
  for (const auto form : {scanner::MessageForm::Object, scanner::MessageForm::Positional}) {
    const std::string encoded = scanner::encode_ws_message(*decoded, form);
    const auto again = scanner::decode_ws_message(encoded);
    require(again.has_value() && *again == *decoded);
  }
  return 0;
}
