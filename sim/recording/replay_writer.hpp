#pragma once
// Appends records to a new recording file: zstd frames of about a second,
// each written whole as soon as it closes, and the index on `finish`. A crash
// or a full disk loses at most the frame still open; the reader finds the
// frames before it by scanning.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"
#include "sim/recording/replay_format.hpp"

namespace scanner::replay {

struct WriterOptions {
  std::chrono::nanoseconds frame_span = std::chrono::seconds(1);
  std::size_t frame_soft_bytes = 8 * 1024 * 1024;  // a frame this big closes early
  int compression_level = 3;
  // Tells which message texts are snapshots, for the index's frame flags.
  std::function<bool(std::string_view)> is_snapshot = {};
  // A larger record is left out and a `Skipped` record says so; at most
  // MAX_RECORD_BYTES.
  std::uint32_t max_record_bytes = MAX_RECORD_BYTES;
};

class ReplayWriter {
 public:
  // Creates `path`, which must not exist yet, and writes the header.
  static Expected<ReplayWriter, std::string> create(const std::string& path, ReplayHeader header,
                                                    WriterOptions options = {});

  ReplayWriter(ReplayWriter&&) noexcept;
  ReplayWriter& operator=(ReplayWriter&&) noexcept;
  ~ReplayWriter();  // without `finish` the index is missing, the frames stay readable

  // Times must not go backwards. A record over the limit becomes a
  // `Skipped` record, and the recording goes on.
  Expected<Ok, std::string> append(std::int64_t time_ns, RecordKind kind, std::string_view bytes);
  // Writes the open frame out once it has been open a frame span, so that a
  // quiet feed still reaches the disk; call it about once a second.
  Expected<Ok, std::string> flush_due(std::int64_t now_ns);
  // Writes the open frame and the index, syncs and closes the file.
  Expected<Ok, std::string> finish();

  std::uint64_t file_bytes() const noexcept;    // written so far
  std::uint64_t record_bytes() const noexcept;  // the records' own bytes, uncompressed
  std::uint64_t records() const noexcept;
  std::uint64_t skipped() const noexcept;  // records left out for their size

 private:
  struct State;
  explicit ReplayWriter(std::unique_ptr<State> state);
  Expected<Ok, std::string> close_frame();

  std::unique_ptr<State> state_;
};

}  // namespace scanner::replay
