#pragma once
// Reads a recording: the header and the index at open (or, when the index is
// missing, the frames found by scanning), then any frame on demand. Every
// byte is checked; a truncated, corrupt or foreign file gives an error that
// names the file and the offset.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

  const std::string& name() const noexcept { return name_; }
  const ReplayHeader& header() const noexcept { return header_; }
  const std::vector<FrameEntry>& frames() const noexcept { return frames_; }
  // Set when the index was missing (an unfinished recording): what was found.
  const std::optional<std::string>& notice() const noexcept { return notice_; }
  // Where a frame cut short at the end of an unfinished recording begins.
  const std::optional<std::uint64_t>& cut_at() const noexcept { return cut_at_; }

  // The records of frame `index`, checked against its index entry.
  Expected<std::vector<Record>, std::string> read_frame(std::size_t index) const;

  // The whole records at the start of the frame cut short, if any: those
  // that reached the disk before it filled.
  Expected<std::vector<Record>, std::string> read_cut_frame() const;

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
  // The records of a frame's content; with `cut`, an incomplete last record
  // ends them instead of being an error.
  Expected<std::vector<Record>, std::string> parse_records(std::uint64_t offset,
                                                           std::string_view plain,
                                                           std::int64_t not_before, bool cut) const;
  std::string error_at(std::uint64_t offset, const std::string& what) const;

  std::string name_;
  std::unique_ptr<ByteSource> source_;
  ReplayHeader header_;
  std::uint64_t frames_begin_ = 0;
  std::uint64_t frames_end_ = 0;
  std::vector<FrameEntry> frames_;
  std::optional<std::string> notice_;
  std::optional<std::uint64_t> cut_at_;
};

}  // namespace scanner::replay
