// Feeds arbitrary bytes to the recording reader, as a file with or without
// its index. Besides the sanitizers' checks it holds the reader to its
// promises: a refusal names the file and an offset, and every frame that the
// index lists either reads back with as many records as it says or is
// refused the same way.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "sim/recording/replay_reader.hpp"

namespace {

constexpr std::string_view NAME = "fuzz.rec";

void require(bool promise_kept) {
  if (!promise_kept)
    __builtin_trap();
}

void require_named_error(const std::string& error) {
  require(error.starts_with(std::string(NAME) + ": at offset "));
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
  return 0;
}
