/*
 * Each helper fills a KeyEvent by designated initializers and returns it as an Event; fields it
 * does not name keep their default values, so a test spells out just the parts of the key it cares
 * about.
 */
#pragma once
// Events as the input tests expect them.

#include <cstdint>

#include "tui/event.hpp"

namespace tui::testing {

inline constexpr Modifiers SHIFT{.shift = true};
inline constexpr Modifiers CONTROL{.control = true};
inline constexpr Modifiers ALT{.alt = true};

inline Event key(KeyCode code, Modifiers modifiers = {}) {
  return KeyEvent{.code = code, .modifiers = modifiers};
}
inline Event ch(char32_t c, Modifiers modifiers = {}) {
  return KeyEvent{.code = KeyCode::Char, .ch = c, .modifiers = modifiers};
}
inline Event function(std::uint8_t number, Modifiers modifiers = {}) {
  return KeyEvent{.code = KeyCode::F, .function_number = number, .modifiers = modifiers};
}

}  // namespace tui::testing
