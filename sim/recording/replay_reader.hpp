#pragma once
// Reads a recording: the header and the index at open (or, when the index is
// missing, the frames found by scanning), then any frame on demand. Every
// byte is checked; a truncated, corrupt or foreign file gives an error that
// names the file and the offset.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/expected.hpp"
#include "sim/recording/byte_source.hpp"
#include "sim/recording/replay_format.hpp"

namespace scanner::replay {

class ReplayReader {
 public:
  static Expected<ReplayReader, std::string> open(const std::string& path);
  // `name` stands for the file in error messages.
  static Expected<ReplayReader, std::string> open(std::string name,
                                                  std::unique_ptr<ByteSource> source);

  const ReplayHeader& header() const noexcept { return header_; }
  const std::vector<FrameEntry>& frames() const noexcept { return frames_; }
  // Set when the index was missing (an unfinished recording): what was found.
  const std::optional<std::string>& notice() const noexcept { return notice_; }

  // The records of frame `index`, checked against its index entry.
  Expected<std::vector<Record>, std::string> read_frame(std::size_t index) const;

  // The first frame whose records reach `time_ns` (frames().size() if none).
  std::size_t frame_at(std::int64_t time_ns) const;

 private:
  ReplayReader(std::string name, std::unique_ptr<ByteSource> source);

  Expected<Ok, std::string> read_header();
  // Nothing when the file has no index trailer.
  Expected<bool, std::string> read_index();
  Expected<Ok, std::string> scan_frames();
  Expected<std::vector<Record>, std::string> decode_frame(std::uint64_t offset,
                                                          const std::string& frame,
                                                          std::int64_t not_before) const;
  std::string error_at(std::uint64_t offset, const std::string& what) const;

  std::string name_;
  std::unique_ptr<ByteSource> source_;
  ReplayHeader header_;
  std::uint64_t frames_begin_ = 0;
  std::uint64_t frames_end_ = 0;
  std::vector<FrameEntry> frames_;
  std::optional<std::string> notice_;
};

}  // namespace scanner::replay
