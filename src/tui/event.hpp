#pragma once
// Terminal input events as the input decoder reports them.

#include <cstdint>
#include <string>
#include <variant>

namespace tui {

enum class KeyCode : std::uint8_t {
  Char,  // a character; see KeyEvent::ch
  Enter,
  Backspace,
  Tab,
  BackTab,
  Esc,
  Up,
  Down,
  Left,
  Right,
  PageUp,
  PageDown,
  Home,
  End,
  Insert,
  Delete,
  F,  // a function key; see KeyEvent::function_number
};

struct Modifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  friend constexpr bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class KeyKind : std::uint8_t { Press, Repeat, Release };

struct KeyEvent {
  KeyCode code = KeyCode::Char;
  char32_t ch = 0;                   // for KeyCode::Char: the Unicode scalar value
  std::uint8_t function_number = 0;  // for KeyCode::F: 1 to 24
  Modifiers modifiers{};
  KeyKind kind = KeyKind::Press;
  friend constexpr bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

struct MouseEvent {
  std::uint16_t column = 0, row = 0;
  std::uint16_t button = 0;  // the raw SGR button code
  bool pressed = false;
  friend constexpr bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

struct FocusEvent {
  bool gained = false;
  friend constexpr bool operator==(const FocusEvent&, const FocusEvent&) = default;
};

struct PasteEvent {
  std::string text;
  friend bool operator==(const PasteEvent&, const PasteEvent&) = default;
};

using Event = std::variant<KeyEvent, MouseEvent, FocusEvent, PasteEvent>;

}  // namespace tui
