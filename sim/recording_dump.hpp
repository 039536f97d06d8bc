#pragma once
// A recording as text: its header, then one line per record. Every text
// from the file is escaped (see escape_controls.hpp), so that one record is
// always one line and the terminal sees only printable characters.

#include <ostream>
#include <string>

#include "sim/recording/replay_reader.hpp"

namespace scanner::sim {

// Writes what `reader` holds to `out`, then reports a damaged or cut frame
// to `err`; returns the exit status (1 after an error).
int dump_recording(const replay::ReplayReader& reader, std::ostream& out, std::ostream& err);

// Opens `file` and dumps it as above.
int dump_recording(const std::string& file, std::ostream& out, std::ostream& err);

}  // namespace scanner::sim
