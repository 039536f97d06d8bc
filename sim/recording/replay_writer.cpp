/*
 * Collects records in memory, compresses them a frame at a time and appends each frame to the
 * file. `create` writes the header first; `append` and `flush_due` decide when the open frame is
 * due, and `close_frame` compresses it, writes it and adds its entry to the index that `finish`
 * puts at the end. They share one State, whose `file_bytes` doubles as the offset of the next
 * frame. Bytes reach the file through `write_all`, which refuses everything after its first
 * failure.
 */
#include "sim/recording/replay_writer.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace scanner::replay {

namespace {

struct CCtxFree {
  void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};

std::string system_error(const std::string& path, const char* what) {
  return path + ": " + what + ": " + std::strerror(errno);
}

std::string skipped_text(RecordKind kind, std::size_t size, std::uint32_t limit) {
  return std::string(record_kind_name(kind)) + " of " + std::to_string(size) +
         " bytes left out: a record holds at most " + std::to_string(limit);
}

}  // namespace

struct ReplayWriter::State {
  std::string path;
  int fd = -1;
  WriterOptions options;
  std::unique_ptr<ZSTD_CCtx, CCtxFree> compressor;
  std::string open_frame;  // the records not written yet
  FrameEntry entry;        // of the open frame
  std::string compressed;
  std::vector<FrameEntry> index;
  // Starts at the header's start time and never decreases; `append` raises earlier times to it.
  std::int64_t last_time_ns = 0;
  std::uint64_t file_bytes = 0;
  std::uint64_t record_bytes = 0;
  std::uint64_t records = 0;
  std::uint64_t skipped = 0;
  bool failed = false;  // after a failed write nothing more goes to the file
  bool finished = false;

  ~State() {
    if (fd >= 0)
      ::close(fd);
  }

  // Loops because write may take only part of the bytes or be interrupted by a signal.
  // `file_bytes` grows with each part, so it still counts what was written when a later part
  // fails.
  Expected<Ok, std::string> write_all(std::string_view bytes) {
    if (failed)
      return Unexpected{path + ": an earlier write failed"};
    while (!bytes.empty()) {
      const auto written = ::write(fd, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR)
        continue;
      if (written <= 0) {
        failed = true;
        return Unexpected{system_error(path, "write")};
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
      file_bytes += static_cast<std::uint64_t>(written);
    }
    return Ok{};
  }
};

ReplayWriter::ReplayWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here rather than in the header, since destroying a State needs its full definition. A
// moved-from writer has a null `state_`, which the destructor checks for.
ReplayWriter::ReplayWriter(ReplayWriter&&) noexcept = default;
ReplayWriter& ReplayWriter::operator=(ReplayWriter&&) noexcept = default;

ReplayWriter::~ReplayWriter() {
  // An unfinished writer still leaves its records on disk, without an index.
  if (state_ && !state_->finished && !state_->failed)
    (void)close_frame();
}

Expected<ReplayWriter, std::string> ReplayWriter::create(const std::string& path,
                                                         ReplayHeader header,
                                                         WriterOptions options) {
  auto state = std::make_unique<State>();
  state->path = path;
  state->options = std::move(options);
  state->compressor.reset(ZSTD_createCCtx());
  if (!state->compressor)
    return Unexpected{path + ": cannot create the zstd compressor"};
  ZSTD_CCtx_setParameter(state->compressor.get(), ZSTD_c_compressionLevel,
                         state->options.compression_level);
  // Adds a checksum of the content to each frame, so that decompression detects damage. Like the
  // level, it stays set in the context for the frames that follow.
  ZSTD_CCtx_setParameter(state->compressor.get(), ZSTD_c_checksumFlag, 1);

  const auto url = url_without_api_key(header.source_url);
  // Both lengths are stored in two bytes, so 65,535 is the largest that fits.
  if (header.program_version.size() > 0xFFFF || url.size() > 0xFFFF)
    return Unexpected{path + ": program version or source URL too long"};
  std::string body;
  put_le(body, static_cast<std::uint64_t>(header.start_time_ns), 8);
  put_le(body, header.program_version.size(), 2);
  body += header.program_version;
  put_le(body, url.size(), 2);
  body += url;
  std::string bytes(FILE_MAGIC);
  put_le(bytes, FORMAT_VERSION, 2);
  put_le(bytes, body.size(), 4);
  bytes += body;

  // Never over an existing file: a recording is not to be lost by a typo.
  state->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (state->fd < 0)
    return Unexpected{system_error(path, "cannot create")};
  if (auto written = state->write_all(bytes); !written)
    return Unexpected{written.error()};
  state->last_time_ns = header.start_time_ns;
  return ReplayWriter(std::move(state));
}

Expected<Ok, std::string> ReplayWriter::append(std::int64_t time_ns, RecordKind kind,
                                               std::string_view bytes) {
  auto& state = *state_;
  if (state.finished)
    return Unexpected{state.path + ": already finished"};
  // Declared outside the `if` because `bytes` may point into it until the record is copied into
  // the open frame.
  std::string skipped;
  if (const auto limit = std::min(state.options.max_record_bytes, MAX_RECORD_BYTES);
      bytes.size() > limit) {
    skipped = skipped_text(kind, bytes.size(), limit);
    kind = RecordKind::Skipped;
    bytes = skipped;
    ++state.skipped;
  }
  // The reader insists on time order; a clock step back is recorded as no time passing.
  time_ns = std::max(time_ns, state.last_time_ns);
  // Both limits are tested before the record goes in, so a record that would break one starts the
  // next frame. With a span of 1 s and a first record at 5.0 s, one at 5.9 s joins the frame,
  // while one at 6.0 s closes it and opens another.
  if (!state.open_frame.empty() &&
      (time_ns - state.entry.first_ns >= state.options.frame_span.count() ||
       state.open_frame.size() + RECORD_PREFIX_BYTES + bytes.size() > MAX_FRAME_CONTENT_BYTES)) {
    if (auto closed = close_frame(); !closed)
      return closed;
  }
  if (state.open_frame.empty()) {
    state.entry = FrameEntry{};
    state.entry.first_ns = time_ns;
  }
  put_le(state.open_frame, static_cast<std::uint64_t>(time_ns), 8);
  put_le(state.open_frame, static_cast<std::uint8_t>(kind), 1);
  put_le(state.open_frame, bytes.size(), 4);
  state.open_frame += bytes;
  state.entry.last_ns = time_ns;
  ++state.entry.records;
  // `kind` may have become Skipped above, so an oversized snapshot or checkpoint sets no flag: the
  // frame does not hold its content.
  if (kind == RecordKind::Checkpoint)
    state.entry.flags |= FRAME_HAS_CHECKPOINT;
  else if (kind == RecordKind::Connected || kind == RecordKind::Disconnected)
    state.entry.flags |= FRAME_HAS_CONNECTION_CHANGE;
  else if (kind == RecordKind::Message && state.options.is_snapshot &&
           state.options.is_snapshot(bytes))
    state.entry.flags |= FRAME_HAS_SNAPSHOT;
  state.last_time_ns = time_ns;
  state.record_bytes += bytes.size();
  ++state.records;
  // Tested after the record is in, so a frame can pass the soft size by part of its last record.
  if (state.open_frame.size() >= state.options.frame_soft_bytes)
    return close_frame();
  return Ok{};
}

Expected<Ok, std::string> ReplayWriter::flush_due(std::int64_t now_ns) {
  auto& state = *state_;
  if (state.open_frame.empty() || now_ns - state.entry.first_ns < state.options.frame_span.count())
    return Ok{};
  return close_frame();
}

Expected<Ok, std::string> ReplayWriter::close_frame() {
  auto& state = *state_;
  if (state.open_frame.empty())
    return Ok{};
  // The bound is the most zstd can need for this input, so the output always fits; only the first
  // `size` bytes are the frame.
  state.compressed.resize(ZSTD_compressBound(state.open_frame.size()));
  const auto size =
      ZSTD_compress2(state.compressor.get(), state.compressed.data(), state.compressed.size(),
                     state.open_frame.data(), state.open_frame.size());
  if (ZSTD_isError(size))
    return Unexpected{state.path + ": zstd: " + ZSTD_getErrorName(size)};
  // Taken before the write, which advances `file_bytes`. The entry joins the index only once the
  // whole frame is written.
  state.entry.offset = state.file_bytes;
  state.entry.size = static_cast<std::uint32_t>(size);
  state.open_frame.clear();
  if (auto written = state.write_all({state.compressed.data(), size}); !written)
    return written;
  state.index.push_back(state.entry);
  return Ok{};
}

Expected<Ok, std::string> ReplayWriter::finish() {
  auto& state = *state_;
  if (state.finished)
    return Ok{};
  if (auto closed = close_frame(); !closed)
    return closed;
  std::string content;
  put_le(content, state.index.size(), 4);
  // An entry takes 36 bytes (8 + 4 + 4 + 8 + 8 + 4), so two frames make 4 + 72 = 76 bytes with the
  // count.
  for (const auto& entry : state.index) {
    put_le(content, entry.offset, 8);
    put_le(content, entry.size, 4);
    put_le(content, entry.records, 4);
    put_le(content, static_cast<std::uint64_t>(entry.first_ns), 8);
    put_le(content, static_cast<std::uint64_t>(entry.last_ns), 8);
    put_le(content, entry.flags, 4);
  }
  // The index's own start is stored after its entries, just before the end magic, so it can be
  // found from the end of the file.
  const auto index_offset = state.file_bytes;
  put_le(content, index_offset, 8);
  content += INDEX_END_MAGIC;
  std::string frame;
  put_le(frame, INDEX_FRAME_MAGIC, 4);
  put_le(frame, content.size(), 4);
  frame += content;
  if (auto written = state.write_all(frame); !written)
    return written;
  if (::fdatasync(state.fd) != 0)
    return Unexpected{system_error(state.path, "sync")};
  // Given up before the close, so that ~State does not close the descriptor again even when this
  // close fails.
  const int fd = std::exchange(state.fd, -1);
  if (::close(fd) != 0)
    return Unexpected{system_error(state.path, "close")};
  state.finished = true;
  return Ok{};
}

std::uint64_t ReplayWriter::file_bytes() const noexcept {
  return state_->file_bytes;
}
std::uint64_t ReplayWriter::record_bytes() const noexcept {
  return state_->record_bytes;
}
// Includes the records of the open frame and the notices that replace oversized ones.
std::uint64_t ReplayWriter::records() const noexcept {
  return state_->records;
}
std::uint64_t ReplayWriter::skipped() const noexcept {
  return state_->skipped;
}

}  // namespace scanner::replay
