// Feeds arbitrary bytes to the message decoder. Besides the sanitizers'
// checks it holds the decoder to three promises:
//   - it accepts only texts that a strict JSON reader accepts too;
//   - a rejection points inside the text;
//   - what it accepts encodes, in either form, to a text that decodes to the
//     very same message.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto decoded = scanner::decode_ws_message(text);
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
