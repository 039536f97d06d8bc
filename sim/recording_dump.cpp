/*
 * Prints a recording as text: header lines marked with #, then a line for each record with its
 * time since the start. Frames are decoded one after another, so only one frame's records are held
 * at a time. Notices and errors go to stderr, apart from the dump.
 */
#include "sim/recording_dump.hpp"

#include <cstdio>
#include <ctime>
#include <iostream>

#include "sim/recording/replay_reader.hpp"

namespace scanner::sim {

namespace {

using replay::RecordKind;

constexpr std::int64_t NS_PER_SECOND = 1'000'000'000;

// Milliseconds are cut, not rounded: 1,999,999,999 ns gives 1970-01-01T00:00:01.999Z.
std::string utc_text(std::int64_t ns) {
  const std::time_t seconds = static_cast<std::time_t>(ns / NS_PER_SECOND);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ns % NS_PER_SECOND / 1'000'000));
  return text;
}

const char* kind_name(RecordKind kind) {
  switch (kind) {
    case RecordKind::Message:
      return "message";
    case RecordKind::Connected:
      return "connected";
    case RecordKind::Disconnected:
      return "disconnected";
    case RecordKind::Checkpoint:
      return "checkpoint";
  }
  return "?";
}

}  // namespace

int dump_recording(const std::string& file, std::ostream& out) {
  auto reader = replay::ReplayReader::open(file);
  if (!reader) {
    std::cerr << "Error: " << reader.error() << "\n";
    return 1;
  }
  if (reader->notice())
    std::cerr << *reader->notice() << "\n";
  const auto& header = reader->header();
  out << "# format " << header.format_version << ", written by " << header.program_version
      << "\n# started " << utc_text(header.start_time_ns) << "\n# source " << header.source_url
      << "\n# " << reader->frames().size() << " frames\n";
  for (std::size_t i = 0; i < reader->frames().size(); ++i) {
    const auto records = reader->read_frame(i);
    if (!records) {
      // Pushes out the lines already printed before the error appears.
      out.flush();
      std::cerr << "Error: " << records.error() << "\n";
      return 1;
    }
    for (const auto& record : *records) {
      char offset[32];
      // Rounded to milliseconds: 1,234,567,890 ns after the start prints +1.235. The reader
      // refuses times before the start, so the fixed plus sign holds.
      std::snprintf(offset, sizeof offset, "+%.3f",
                    static_cast<double>(record.time_ns - header.start_time_ns) / 1e9);
      out << offset << ' ' << kind_name(record.kind);
      if (record.kind == RecordKind::Message)
        out << ' ' << record.bytes;
      else if (record.kind == RecordKind::Checkpoint)
        out << ' ' << record.bytes.size() << " bytes";
      out << '\n';
    }
  }
  // A failed write leaves the stream in a failed state, so it still yields 1 here.
  return out ? 0 : 1;
}

}  // namespace scanner::sim
