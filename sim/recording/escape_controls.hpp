#pragma once
// Recorded text made fit for a terminal and for one line: what a file holds
// is anybody's text, and raw it could retitle the window, recolour the
// screen or forge a line of output.

#include <string>
#include <string_view>

namespace scanner::replay {

// `bytes` with every control character escaped: a backslash as \\, tab,
// line feed and carriage return as \t, \n and \r, the other C0 controls,
// DEL and every byte that is no part of valid UTF-8 as \xHH, the C1
// controls (U+0080 to U+009F) as \u0080 to \u009f, and the bidirectional
// controls and line separators (U+200E, U+200F, U+202A to U+202E, U+2066 to
// U+2069, U+2028, U+2029) as \uXXXX likewise. Everything else stays as it
// is, so the escaping can be undone exactly.
std::string escape_controls(std::string_view bytes);

}  // namespace scanner::replay
