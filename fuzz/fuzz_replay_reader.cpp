// Feeds arbitrary bytes to the recording reader, as a file with or without
// its index. Besides the sanitizers' checks it holds the reader to its
// promises: a refusal names the file and an offset, and every frame that the
// index lists either reads back with as many records as it says or is
// refused the same way. `dump` then formats every header and record it
// reads: one line a record, and nothing a terminal would act on.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>

#include "common/utf8.hpp"
#include "sim/recording/replay_reader.hpp"
#include "sim/recording_dump.hpp"

namespace {

constexpr std::string_view NAME = "fuzz.rec";

void require(bool promise_kept) {
  if (!promise_kept)
    __builtin_trap();
}

void require_named_error(const std::string& error) {
  require(error.starts_with(std::string(NAME) + ": at offset "));
}

// Valid UTF-8 with no control character but the line ends; the number of lines.
std::size_t require_printable_lines(std::string_view text) {
  std::size_t lines = 0;
  while (!text.empty()) {
    const auto decoded = scanner::decode_utf8(text);
    require(decoded.status == scanner::DecodedChar::Status::Ok);
    const auto ch = decoded.ch;
    lines += ch == '\n' ? 1 : 0;
    require(ch == '\n' || (ch >= 0x20 && ch != 0x7F && !(ch >= 0x80 && ch <= 0x9F)));
    text.remove_prefix(decoded.length);
  }
  return lines;
}

void require_dump_is_text(const scanner::replay::ReplayReader& reader) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = scanner::sim::dump_recording(reader, out, err);
  const auto lines = require_printable_lines(out.str());
  require_printable_lines(err.str());
  require(status == 0 || status == 1);
  if (status == 0 && !reader.cut_at()) {
    std::uint64_t records = 0;
    for (const auto& frame : reader.frames())
      records += frame.records;
    require(lines == 4 + records);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace scanner::replay;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto reader = ReplayReader::open(std::string(NAME), memory_source(bytes));
  if (!reader) {
    require_named_error(reader.error());
    return 0;
  }
  std::int64_t last_ns = reader->header().start_time_ns;
  for (std::size_t i = 0; i < reader->frames().size(); ++i) {
    const auto& entry = reader->frames()[i];
    require(entry.offset + entry.size <= size && entry.first_ns >= last_ns);
    last_ns = entry.last_ns;
    const auto records = reader->read_frame(i);
    if (!records) {
      require_named_error(records.error());
      continue;
    }
    require(records->size() == entry.records);
    for (const auto& record : *records)
      require(record.bytes.size() <= MAX_RECORD_BYTES);
  }
  // A time past the last frame finds no frame, unless no time is later.
  if (last_ns < std::numeric_limits<std::int64_t>::max())
    require(reader->frame_at(last_ns + 1) == reader->frames().size());
  require_dump_is_text(*reader);
  return 0;
}
