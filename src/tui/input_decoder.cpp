#include "tui/input_decoder.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "common/utf8.hpp"

namespace tui {

namespace {

constexpr char ESC = '\x1b';
constexpr std::string_view PASTE_END = "\x1b[201~";
// An escape sequence that runs longer than this without ending is garbage;
// it is dropped rather than held forever.
constexpr std::size_t MAX_SEQUENCE_BYTES = 64;
// Pasted text beyond this is dropped; the paste still ends at its end mark
// (or when no byte comes for a while), never in the middle, so that the rest
// of a long paste is not taken for keys.
constexpr std::size_t MAX_PASTE_BYTES = std::size_t{1} << 20;

template <class Alternative>
void emit(std::vector<Event>& events, Alternative event) {
  events.emplace_back(std::in_place_type<Alternative>, std::move(event));
}

KeyEvent key(KeyCode code, Modifiers modifiers = {}) {
  return {.code = code, .modifiers = modifiers};
}

KeyEvent char_key(char32_t ch, Modifiers modifiers = {}) {
  return {.code = KeyCode::Char, .ch = ch, .modifiers = modifiers};
}

// The key a single character stands for; nothing for C1 controls.
std::optional<KeyEvent> key_for_char(char32_t ch) {
  constexpr Modifiers control{.control = true};
  switch (ch) {
    case '\r':
    case '\n':
      return key(KeyCode::Enter);
    case '\t':
      return key(KeyCode::Tab);
    case 0x7F:
    case 0x08:
      return key(KeyCode::Backspace);
    case 0x00:
      return char_key(' ', control);
    default:
      break;
  }
  if (ch >= 0x01 && ch <= 0x1A)
    return char_key(U'a' + (ch - 0x01), control);
  if (ch >= 0x1C && ch <= 0x1F)
    return char_key(U'4' + (ch - 0x1C), control);
  if (ch >= 0x80 && ch < 0xA0)
    return std::nullopt;
  return char_key(ch);
}

// One numeric parameter of a CSI sequence, with its first sub-parameter
// (after ':') when there is one.
struct Parameter {
  unsigned value = 0;
  std::optional<unsigned> sub;
};

// Splits "1;5:2" into parameters; nothing when a parameter is not numeric
// (private sequences such as "?1;2").
std::optional<std::vector<Parameter>> parse_parameters(std::string_view text) {
  std::vector<Parameter> parameters;
  if (text.empty())
    return parameters;
  while (true) {
    const std::size_t end = std::min(text.find(';'), text.size());
    std::string_view field = text.substr(0, end);
    Parameter parameter;
    const std::size_t colon = std::min(field.find(':'), field.size());
    const auto parse = [](std::string_view digits, unsigned& out) {
      if (digits.empty())
        return true;  // empty means the default
      const auto [rest, error] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
      return error == std::errc{} && rest == digits.data() + digits.size();
    };
    if (!parse(field.substr(0, colon), parameter.value))
      return std::nullopt;
    if (colon < field.size()) {
      const std::string_view sub = field.substr(colon + 1);
      unsigned value = 0;
      if (!parse(sub.substr(0, std::min(sub.find(':'), sub.size())), value))
        return std::nullopt;
      parameter.sub = value;
    }
    parameters.push_back(parameter);
    if (end == text.size())
      return parameters;
    text.remove_prefix(end + 1);
  }
}

// The modifier parameter: 1 + (shift 1 | alt 2 | control 4), with the key
// event kind as its sub-parameter in the extended keyboard protocols.
void apply_modifier_parameter(const Parameter& parameter, KeyEvent& key) {
  if (parameter.value >= 1) {
    const unsigned bits = parameter.value - 1;
    key.modifiers = {.shift = (bits & 1) != 0, .control = (bits & 4) != 0, .alt = (bits & 2) != 0};
  }
  if (parameter.sub == 2u)
    key.kind = KeyKind::Repeat;
  if (parameter.sub == 3u)
    key.kind = KeyKind::Release;
}

// Keys of the form CSI 1;m X and SS3 X: arrows, Home, End, F1 to F4.
std::optional<KeyCode> key_for_letter(char letter, std::uint8_t& function_number) {
  switch (letter) {
    case 'A':
      return KeyCode::Up;
    case 'B':
      return KeyCode::Down;
    case 'C':
      return KeyCode::Right;
    case 'D':
      return KeyCode::Left;
    case 'H':
      return KeyCode::Home;
    case 'F':
      return KeyCode::End;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      function_number = static_cast<std::uint8_t>(letter - 'P' + 1);
      return KeyCode::F;
    default:
      return std::nullopt;
  }
}

// Keys of the form CSI n;m ~.
std::optional<KeyCode> key_for_tilde(unsigned number, std::uint8_t& function_number) {
  switch (number) {
    case 1:
    case 7:
      return KeyCode::Home;
    case 2:
      return KeyCode::Insert;
    case 3:
      return KeyCode::Delete;
    case 4:
    case 8:
      return KeyCode::End;
    case 5:
      return KeyCode::PageUp;
    case 6:
      return KeyCode::PageDown;
    default:
      break;
  }
  // F1 to F20; the gaps in the numbering are the terminal's, not ours.
  static constexpr std::array<std::uint8_t, 20> FUNCTION_KEY_NUMBERS = {
      11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
  const auto* found = std::find(FUNCTION_KEY_NUMBERS.begin(), FUNCTION_KEY_NUMBERS.end(), number);
  if (found == FUNCTION_KEY_NUMBERS.end())
    return std::nullopt;
  function_number = static_cast<std::uint8_t>(found - FUNCTION_KEY_NUMBERS.begin() + 1);
  return KeyCode::F;
}

std::uint16_t to_cell_index(unsigned one_based) {
  return static_cast<std::uint16_t>(std::clamp(one_based, 1u, 65536u) - 1);
}

// Appends the event of the CSI sequence with these parameters and final
// byte; nothing for sequences this decoder does not know.
void decode_csi_event(std::string_view parameter_text, char final_byte,
                      std::vector<Event>& events) {
  if ((final_byte == 'M' || final_byte == 'm') && parameter_text.starts_with('<')) {
    const auto parameters = parse_parameters(parameter_text.substr(1));
    if (!parameters || parameters->size() != 3)
      return;
    emit(events,
         MouseEvent{.column = to_cell_index((*parameters)[1].value),
                    .row = to_cell_index((*parameters)[2].value),
                    .button = static_cast<std::uint16_t>(std::min((*parameters)[0].value, 65535u)),
                    .pressed = final_byte == 'M'});
    return;
  }
  const auto parameters = parse_parameters(parameter_text);
  if (!parameters)
    return;
  KeyEvent event;
  std::optional<KeyCode> code;
  if (final_byte == '~') {
    if (parameters->empty())
      return;
    code = key_for_tilde(parameters->front().value, event.function_number);
  } else if (final_byte == 'Z') {
    code = KeyCode::BackTab;
  } else {
    code = key_for_letter(final_byte, event.function_number);
  }
  if (!code)
    return;
  event.code = *code;
  if (parameters->size() >= 2)
    apply_modifier_parameter((*parameters)[1], event);
  if (event.code == KeyCode::BackTab)
    event.modifiers.shift = true;  // it is Shift+Tab, whatever the parameters say
  emit(events, event);
}

}  // namespace

std::vector<Event> InputDecoder::feed(std::string_view bytes) {
  pending_.append(bytes);
  std::vector<Event> events;
  while (position_ < pending_.size()) {
    if (paste_) {
      if (!decode_paste(events))
        break;
    } else if (decode_one(events) == Step::NeedMore) {
      break;
    }
  }
  pending_.erase(0, position_);
  position_ = 0;
  return events;
}

InputDecoder::Waiting InputDecoder::waiting() const {
  if (paste_)
    return Waiting::PasteEnd;
  if (pending_.size() == 1 && pending_[0] == ESC)
    return Waiting::EscKey;
  return Waiting::Nothing;
}

std::vector<Event> InputDecoder::expire() {
  std::vector<Event> events;
  switch (waiting()) {
    case Waiting::EscKey:
      emit(events, key(KeyCode::Esc));
      pending_.clear();
      break;
    case Waiting::PasteEnd:
      // What was held back as a possible start of the end mark is pasted text.
      keep_pasted(pending_);
      pending_.clear();
      emit(events, PasteEvent{std::move(*paste_)});
      paste_.reset();
      break;
    case Waiting::Nothing:
      break;
  }
  return events;
}

InputDecoder::Step InputDecoder::decode_one(std::vector<Event>& events) {
  if (pending_[position_] == ESC)
    return decode_escape(events);
  return decode_char(events, position_, /*alt=*/false);
}

InputDecoder::Step InputDecoder::decode_escape(std::vector<Event>& events) {
  const std::string_view rest = std::string_view(pending_).substr(position_);
  if (rest.size() == 1)
    return Step::NeedMore;  // the key, or a sequence still on its way
  switch (rest[1]) {
    case '[':
      return decode_csi(events);
    case 'O':
      return decode_ss3(events);
    case ESC:
      // Esc pressed twice: the first is a key, the second starts anew.
      emit(events, key(KeyCode::Esc));
      ++position_;
      return Step::Consumed;
    default:
      return decode_char(events, position_ + 1, /*alt=*/true);
  }
}

InputDecoder::Step InputDecoder::decode_char(std::vector<Event>& events, std::size_t offset,
                                             bool alt) {
  const scanner::DecodedChar decoded =
      scanner::decode_utf8(std::string_view(pending_).substr(offset));
  switch (decoded.status) {
    case scanner::DecodedChar::Status::Incomplete:
      return Step::NeedMore;
    case scanner::DecodedChar::Status::Invalid:
      if (alt) {
        // The Esc stands alone; the bad bytes after it are dropped next.
        emit(events, key(KeyCode::Esc));
        position_ = offset;
      } else {
        position_ = offset + decoded.length;
      }
      return Step::Consumed;
    case scanner::DecodedChar::Status::Ok:
      break;
  }
  if (auto event = key_for_char(decoded.ch)) {
    event->modifiers.alt = event->modifiers.alt || alt;
    emit(events, *event);
  }
  position_ = offset + decoded.length;
  return Step::Consumed;
}

InputDecoder::Step InputDecoder::decode_csi(std::vector<Event>& events) {
  const std::string_view rest = std::string_view(pending_).substr(position_);
  if (rest.size() < 3)
    return Step::NeedMore;
  switch (rest[2]) {
    case 'M': {  // X10 mouse: three bytes, each 32 more than its value
      if (rest.size() < 6)
        return Step::NeedMore;
      const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
      const auto button = static_cast<std::uint16_t>(std::max(byte(3), std::uint8_t{32}) - 32);
      emit(events, MouseEvent{.column = to_cell_index(std::max(byte(4), std::uint8_t{33}) - 32u),
                              .row = to_cell_index(std::max(byte(5), std::uint8_t{33}) - 32u),
                              .button = button,
                              .pressed = (button & 3) != 3});
      position_ += 6;
      return Step::Consumed;
    }
    case 'I':
    case 'O':
      emit(events, FocusEvent{.gained = rest[2] == 'I'});
      position_ += 3;
      return Step::Consumed;
    default:
      break;
  }

  // Parameter bytes (0x30-0x3F) and intermediate bytes (0x20-0x2F) up to a
  // final byte (0x40-0x7E).
  std::size_t end = 2;
  for (; end < rest.size(); ++end) {
    const auto byte = static_cast<unsigned char>(rest[end]);
    if (byte >= 0x40 && byte <= 0x7E)
      break;
    if (byte < 0x20 || byte > 0x3F) {
      // Cut off by something that belongs to no sequence: drop what came
      // before it and read it afresh.
      position_ += end;
      return Step::Consumed;
    }
  }
  if (end == rest.size()) {
    if (end <= MAX_SEQUENCE_BYTES)
      return Step::NeedMore;
    position_ += end;
    return Step::Consumed;
  }
  const std::string_view parameters = rest.substr(2, end - 2);
  const char final_byte = rest[end];
  position_ += end + 1;
  if (final_byte == '~' && parameters == "200") {
    paste_.emplace();
  } else {
    decode_csi_event(parameters, final_byte, events);
  }
  return Step::Consumed;
}

InputDecoder::Step InputDecoder::decode_ss3(std::vector<Event>& events) {
  const std::string_view rest = std::string_view(pending_).substr(position_);
  if (rest.size() < 3)
    return Step::NeedMore;
  const auto final_byte = static_cast<unsigned char>(rest[2]);
  if (final_byte < 0x40 || final_byte > 0x7E) {
    // Not a sequence after all: Alt with an upper-case O.
    emit(events, char_key('O', {.alt = true}));
    position_ += 2;
    return Step::Consumed;
  }
  KeyEvent event;
  if (const auto code = key_for_letter(static_cast<char>(final_byte), event.function_number)) {
    event.code = *code;
    emit(events, event);
  }
  position_ += 3;
  return Step::Consumed;
}

void InputDecoder::keep_pasted(std::string_view text) {
  paste_->append(text.substr(0, MAX_PASTE_BYTES - std::min(MAX_PASTE_BYTES, paste_->size())));
}

bool InputDecoder::decode_paste(std::vector<Event>& events) {
  const std::string_view rest = std::string_view(pending_).substr(position_);
  const std::size_t end = rest.find(PASTE_END);
  if (end == std::string_view::npos) {
    // Hold back what may be the start of the end mark.
    const std::size_t safe = rest.size() - std::min(rest.size(), PASTE_END.size() - 1);
    keep_pasted(rest.substr(0, safe));
    position_ += safe;
    return false;
  }
  keep_pasted(rest.substr(0, end));
  emit(events, PasteEvent{std::move(*paste_)});
  paste_.reset();
  position_ += end + PASTE_END.size();
  return true;
}

}  // namespace tui
