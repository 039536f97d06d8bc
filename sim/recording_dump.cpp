/*
 * Prints a recording in file order, header lines first and then one line per record, and turns a
 * failure into an error line and exit status 1. The overload that takes a path opens the reader
 * and hands it to the other one. That one reads and prints a frame at a time, so the records
 * before a damaged frame are already out when its error is reported.
 */
#include "sim/recording_dump.hpp"

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "sim/error_text.hpp"
#include "sim/recording/escape_controls.hpp"

namespace scanner::sim {

namespace {

using replay::escape_controls;
using replay::Record;
using replay::RecordKind;

constexpr std::int64_t NS_PER_SECOND = 1'000'000'000;
constexpr std::int64_t NS_PER_MS = 1'000'000;

// Seconds and nanoseconds rounded down, so that a time before 1970 reads right too.
std::pair<std::int64_t, std::int64_t> split_seconds(std::int64_t ns) {
  // Division rounds toward zero, so -1 ns first gives 0 s and -1 ns; the correction makes that -1
  // s and 999,999,999 ns, which `utc_text` prints as 1969-12-31T23:59:59.999Z.
  auto seconds = ns / NS_PER_SECOND;
  auto rest = ns % NS_PER_SECOND;
  if (rest < 0) {
    seconds -= 1;
    rest += NS_PER_SECOND;
  }
  return {seconds, rest};
}

std::string utc_text(std::int64_t ns) {
  const auto [seconds, rest] = split_seconds(ns);
  const auto time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  char text[64];
  if (::gmtime_r(&time, &utc) == nullptr) {
    std::snprintf(text, sizeof text, "%" PRId64 " ns after the Unix epoch", ns);
    return text;
  }
  std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d.%03dZ",
                static_cast<long long>(utc.tm_year) + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(rest / NS_PER_MS));
  return text;
}

// Milliseconds are cut, not rounded: a record 1,234,567,890 ns after the start shows as +1.234.
void dump_record(const Record& record, std::int64_t start_ns, std::ostream& out) {
  const auto [seconds, rest] = split_seconds(replay::nanoseconds_between(start_ns, record.time_ns));
  char offset[48];
  std::snprintf(offset, sizeof offset, "+%" PRId64 ".%03" PRId64, seconds, rest / NS_PER_MS);
  out << offset << ' ' << replay::record_kind_name(record.kind);
  if (record.kind == RecordKind::Checkpoint)
    out << ' ' << record.bytes.size() << " bytes";
  else if (!record.bytes.empty())
    out << ' ' << escape_controls(record.bytes);
  out << '\n';
}

}  // namespace

int dump_recording(const replay::ReplayReader& reader, std::ostream& out, std::ostream& err) {
  const auto error = [&](const std::string& what) {
    // Flushed first so that the error follows the records when both streams go to one terminal.
    out.flush();
    err << ERROR_PREFIX << escape_controls(what) << '\n';
    return 1;
  };
  // A cut frame is reported after the records it still holds.
  if (reader.notice() && !reader.cut_at())
    err << NOTE_PREFIX << escape_controls(*reader.notice()) << '\n';
  const auto& header = reader.header();
  std::uint64_t records = 0;
  for (const auto& frame : reader.frames())
    records += frame.records;
  out << "# format " << header.format_version << ", written by "
      << escape_controls(header.program_version) << "\n# started " << utc_text(header.start_time_ns)
      << "\n# source " << escape_controls(header.source_url) << "\n# " << reader.frames().size()
      << " frames, " << records << " records\n";
  for (std::size_t i = 0; i < reader.frames().size(); ++i) {
    const auto frame = reader.read_frame(i);
    if (!frame)
      return error(frame.error());
    for (const auto& record : *frame)
      dump_record(record, header.start_time_ns, out);
  }
  if (const auto cut_at = reader.cut_at()) {
    const auto cut = reader.read_cut_frame();
    if (!cut)
      return error(cut.error());
    for (const auto& record : *cut)
      dump_record(record, header.start_time_ns, out);
    // An unfinished recording gives status 1 even when all its whole records could be read.
    return error(reader.name() + ": cut short in the frame at offset " + std::to_string(*cut_at) +
                 " (the recording did not finish): shown up to its last whole record");
  }
  // Buffered text can still fail to be written, so the flush comes before the test. Stream errors
  // persist, so a failed write from any earlier line shows here too.
  out.flush();
  if (!out)
    return error("cannot write the output");
  return 0;
}

int dump_recording(const std::string& file, std::ostream& out, std::ostream& err) {
  auto reader = replay::ReplayReader::open(file);
  if (!reader) {
    err << ERROR_PREFIX << escape_controls(reader.error()) << '\n';
    return 1;
  }
  return dump_recording(*reader, out, err);
}

}  // namespace scanner::sim
