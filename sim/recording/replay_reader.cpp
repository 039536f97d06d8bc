/*
 * Opens a recording, lists its zstd frames and decodes them into records on demand. open reads the
 * header, then takes the frame list from the index at the file's end; without an index it finds
 * the frames by walking the file. Both ways fill frames_ in file and time order, which frame_at
 * searches and read_frame uses to fetch one frame. A frame cut off at the end stays out of that
 * list and is read by read_cut_frame. Whole frames go through decode_frame, and the plain bytes of
 * either sort through parse_records, where the record rules are checked.
 */
#include "sim/recording/replay_reader.hpp"

#include <zstd.h>

#include <algorithm>
#include <memory>

namespace scanner::replay {

namespace {

struct DCtxFree {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// Relies on the kinds being numbered without gaps from Message to Skipped; a kind added after
// Skipped must move the upper end.
bool valid_kind(std::uint8_t kind) {
  return kind >= static_cast<std::uint8_t>(RecordKind::Message) &&
         kind <= static_cast<std::uint8_t>(RecordKind::Skipped);
}

// The kinds that may have a non-empty body. parse_records refuses a connection change whose length
// is not 0.
bool carries_bytes(RecordKind kind) {
  return kind == RecordKind::Message || kind == RecordKind::Checkpoint ||
         kind == RecordKind::Skipped;
}

std::int64_t as_signed(std::uint64_t value) {
  return static_cast<std::int64_t>(value);
}

// A zstd frame header needs at most this many bytes.
constexpr std::size_t FRAME_HEADER_PROBE = 18;
constexpr std::string_view ZSTD_FRAME_MAGIC = "\x28\xB5\x2F\xFD";

// Whether the bytes (fewer than four) begin a skippable frame's magic: an
// index that the disk filled up in.
bool starts_skippable_magic(std::string_view bytes) {
  // The first byte may be 0x50 to 0x5F, as zstd reserves sixteen such magics, and the rest must
  // match as far as it goes: 5A 2A passes, 5A 2B does not.
  constexpr std::string_view REST = "\x2A\x4D\x18";
  return !bytes.empty() && (static_cast<unsigned char>(bytes[0]) & 0xF0) == 0x50 &&
         REST.starts_with(bytes.substr(1));
}

}  // namespace

ReplayReader::ReplayReader(std::string name, std::unique_ptr<ByteSource> source)
    : name_(std::move(name)), source_(std::move(source)) {}

Expected<ReplayReader, std::string> ReplayReader::open(const std::string& path) {
  auto source = open_file_source(path);
  if (!source)
    return Unexpected{source.error()};
  return open(path, std::move(*source));
}

Expected<ReplayReader, std::string> ReplayReader::open(std::string name,
                                                       std::unique_ptr<ByteSource> source) {
  ReplayReader reader(std::move(name), std::move(source));
  if (auto header = reader.read_header(); !header)
    return Unexpected{header.error()};
  // Three outcomes: true for an index that was read, false for none, which leads to the scan, and
  // an error for an index that is there but contradicts the file. The last is not retried by
  // scanning.
  auto indexed = reader.read_index();
  if (!indexed)
    return Unexpected{indexed.error()};
  if (!*indexed) {
    if (auto scanned = reader.scan_frames(); !scanned)
      return Unexpected{scanned.error()};
  }
  return reader;
}

std::string ReplayReader::error_at(std::uint64_t offset, const std::string& what) const {
  return name_ + ": at offset " + std::to_string(offset) + ": " + what;
}

Expected<Ok, std::string> ReplayReader::read_header() {
  std::string prefix;
  // The magic is read alone first, so that a short file of another sort is reported as the wrong
  // magic and not as a cut header.
  if (!source_->read_at(0, FILE_MAGIC.size(), prefix))
    return Unexpected{error_at(0, "file too short for a recording's header")};
  if (prefix != FILE_MAGIC)
    return Unexpected{error_at(0, "not a scanner recording (wrong magic)")};
  if (!source_->read_at(0, HEADER_PREFIX_BYTES, prefix))
    return Unexpected{error_at(FILE_MAGIC.size(), "header cut short")};
  header_.format_version = static_cast<std::uint16_t>(get_le(prefix.data() + 8, 2));
  if (header_.format_version == 0 || header_.format_version > FORMAT_VERSION) {
    return Unexpected{error_at(8, "format version " + std::to_string(header_.format_version) +
                                      " is not one this program reads (it reads 1 to " +
                                      std::to_string(FORMAT_VERSION) + ")")};
  }
  const auto body_size = get_le(prefix.data() + 10, 4);
  // Checked before the body is read, so that a wrong length cannot ask for a buffer of up to 4
  // GiB.
  if (body_size > MAX_HEADER_BODY_BYTES)
    return Unexpected{error_at(10, "header length " + std::to_string(body_size) + " is too large")};
  std::string body;
  if (!source_->read_at(HEADER_PREFIX_BYTES, body_size, body))
    return Unexpected{error_at(HEADER_PREFIX_BYTES, "header cut short")};

  // Start time, then two texts behind their 2-byte lengths.
  std::size_t at = 0;
  // Takes one text at `at` and moves past it, or returns false. `at` never passes the body's end,
  // so the subtractions cannot wrap; that is why the body must hold the 8 bytes of the start time
  // before the first call.
  const auto take_text = [&](std::string& text) {
    if (body.size() - at < 2)
      return false;
    const auto size = get_le(body.data() + at, 2);
    at += 2;
    if (body.size() - at < size)
      return false;
    text = body.substr(at, size);
    at += size;
    return true;
  };
  if (body.size() < 8)
    return Unexpected{error_at(HEADER_PREFIX_BYTES, "header cut short")};
  header_.start_time_ns = as_signed(get_le(body.data(), 8));
  at = 8;
  // The two texts must use up the body exactly. With texts of 18 and 20 bytes the body is 8 + 2 +
  // 18 + 2 + 20 = 50 bytes; one byte more or less is an error.
  if (!take_text(header_.program_version) || !take_text(header_.source_url) || at != body.size()) {
    return Unexpected{error_at(HEADER_PREFIX_BYTES + at, "header fields do not fit its length")};
  }
  frames_begin_ = HEADER_PREFIX_BYTES + body_size;
  frames_end_ = source_->size();
  return Ok{};
}

Expected<bool, std::string> ReplayReader::read_index() {
  const auto size = source_->size();
  std::string trailer;
  // The smallest index has no entries: 8 bytes of frame header, 4 of count and 16 of trailer. The
  // size test also keeps the subtractions below from wrapping.
  if (size < frames_begin_ + 8 + 4 + INDEX_TRAILER_BYTES ||
      !source_->read_at(size - INDEX_TRAILER_BYTES, INDEX_TRAILER_BYTES, trailer) ||
      std::string_view(trailer).substr(8) != INDEX_END_MAGIC) {
    return false;
  }
  const auto index_offset = get_le(trailer.data(), 8);
  const auto trailer_at = size - INDEX_TRAILER_BYTES;
  // The upper limit leaves room for the frame header and the count before the trailer, so the
  // fixed reads below stay inside the buffer.
  if (index_offset < frames_begin_ || index_offset > trailer_at - 8 - 4)
    return Unexpected{error_at(
        trailer_at, "index offset " + std::to_string(index_offset) + " outside the file's frames")};
  std::string index;
  if (!source_->read_at(index_offset, size - index_offset, index))
    return Unexpected{error_at(index_offset, "index cannot be read")};
  // A skippable frame's length leaves out its own 8-byte header but here covers the trailer. For 3
  // entries it is 4 + 3 * 36 + 16 = 128, in an index of 136 bytes.
  if (get_le(index.data(), 4) != INDEX_FRAME_MAGIC ||
      get_le(index.data() + 4, 4) != index.size() - 8)
    return Unexpected{error_at(index_offset, "bad index frame header")};
  const auto count = get_le(index.data() + 8, 4);
  // The division rounds down, so the product is compared as well: 109 bytes of entries give a
  // count of 3, but 3 * 36 is only 108.
  if (count != (index.size() - 8 - 4 - INDEX_TRAILER_BYTES) / INDEX_ENTRY_BYTES ||
      count * INDEX_ENTRY_BYTES != index.size() - 8 - 4 - INDEX_TRAILER_BYTES)
    return Unexpected{error_at(index_offset + 8, "index entry count does not match its size")};

  // Where the next frame must start. The offset is compared before the size in the test below, so
  // `index_offset - entry.offset` cannot wrap, and an entry can never reach into the index.
  auto expected_offset = frames_begin_;
  std::int64_t last_ns = header_.start_time_ns;
  for (std::uint64_t i = 0; i < count; ++i) {
    const char* at = index.data() + 12 + i * INDEX_ENTRY_BYTES;
    FrameEntry entry{.offset = get_le(at, 8),
                     .size = static_cast<std::uint32_t>(get_le(at + 8, 4)),
                     .records = static_cast<std::uint32_t>(get_le(at + 12, 4)),
                     .first_ns = as_signed(get_le(at + 16, 8)),
                     .last_ns = as_signed(get_le(at + 24, 8)),
                     .flags = static_cast<std::uint32_t>(get_le(at + 32, 4))};
    // Frames follow each other without gaps, in time order, up to the index.
    if (entry.offset != expected_offset || entry.size == 0 ||
        entry.size > index_offset - entry.offset || entry.records == 0 ||
        entry.first_ns < last_ns || entry.last_ns < entry.first_ns) {
      return Unexpected{error_at(index_offset + 12 + i * INDEX_ENTRY_BYTES,
                                 "index entry " + std::to_string(i) + " is inconsistent")};
    }
    expected_offset = entry.offset + entry.size;
    last_ns = entry.last_ns;
    frames_.push_back(entry);
  }
  // Bytes between the last listed frame and the index would be records that no entry leads to. An
  // index without entries passes only when it directly follows the header.
  if (expected_offset != index_offset)
    return Unexpected{error_at(index_offset, "index does not cover the frames before it")};
  frames_end_ = index_offset;
  return true;
}

// Rebuilds the frame list by stepping from one frame to the next. Each frame is decoded in full to
// get its times, count and flags, so opening such a file takes time in proportion to its length.
// Damage before the end is an error; only a tail that breaks off is tolerated, and the frames
// before it stay usable.
Expected<Ok, std::string> ReplayReader::scan_frames() {
  const auto size = source_->size();
  auto offset = frames_begin_;
  std::int64_t last_ns = header_.start_time_ns;
  std::string probe;
  std::string frame;
  // What was cut short at the end: a frame's records are lost, an index is
  // as good as missing.
  const auto cut_tail = [&](std::uint64_t at, bool index) {
    // Set for a cut frame alone, since a cut index holds no records for read_cut_frame to recover.
    if (!index)
      cut_at_ = at;
    notice_ = name_ + ": no index (the recording did not finish): found " +
              std::to_string(frames_.size()) + " frames by scanning; the cut " +
              (index ? "index" : "frame") + " at offset " + std::to_string(at) + " is left out";
    return Ok{};
  };
  while (offset < size) {
    const auto left = size - offset;
    source_->read_at(
        offset, static_cast<std::size_t>(std::min<std::uint64_t>(left, FRAME_HEADER_PROBE)), probe);
    if (probe.size() < 4 && starts_skippable_magic(probe))
      return cut_tail(offset, true);
    // The mask drops the low four bits, in which the sixteen skippable magics differ. Such a frame
    // holds no records and is stepped over whole.
    if (probe.size() >= 4 &&
        (get_le(probe.data(), 4) & 0xFFFFFFF0U) == ZSTD_MAGIC_SKIPPABLE_START) {
      if (probe.size() < 8)
        return cut_tail(offset, true);
      // Computed in 64 bits, so a length near 4 GiB does not wrap and is caught by the comparison
      // with what is left.
      const auto skip = 8 + get_le(probe.data() + 4, 4);
      if (skip > left)
        return cut_tail(offset, true);
      offset += skip;
      continue;
    }
    const auto content = ZSTD_getFrameContentSize(probe.data(), probe.size());
    if (content == ZSTD_CONTENTSIZE_ERROR) {
      // Too few bytes for a header is a cut tail; wrong bytes are not.
      if (probe.size() < FRAME_HEADER_PROBE &&
          ZSTD_FRAME_MAGIC.starts_with(std::string_view(probe).substr(0, 4)))
        return cut_tail(offset, false);
      return Unexpected{error_at(offset, "not a zstd frame")};
    }
    // The size has to be known and bounded here, because the amount read next and the buffer in
    // decode_frame are both derived from it.
    if (content == ZSTD_CONTENTSIZE_UNKNOWN || content > MAX_FRAME_CONTENT_BYTES)
      return Unexpected{error_at(offset, "zstd frame without a valid content size")};
    // Reads no more than a frame of this content can need, and not the whole rest of the file for
    // each frame.
    const auto bound = std::min<std::uint64_t>(ZSTD_compressBound(content) + 32, left);
    source_->read_at(offset, static_cast<std::size_t>(bound), frame);
    const auto frame_size = ZSTD_findFrameCompressedSize(frame.data(), frame.size());
    if (ZSTD_isError(frame_size)) {
      // When the buffer reached the file's end, the frame may simply lack its last bytes. When
      // more of the file followed, missing bytes cannot be the reason and the frame is bad.
      if (bound == left)
        return cut_tail(offset, false);
      return Unexpected{
          error_at(offset, std::string("bad zstd frame: ") + ZSTD_getErrorName(frame_size))};
    }
    // The buffer usually runs on into the next frame, and decode_frame accepts only bytes that end
    // exactly where the frame does.
    frame.resize(frame_size);
    auto records = decode_frame(offset, frame, last_ns);
    // A whole frame, checksum and all, holds what the writer wrote: its
    // records must be sound, last frame or not.
    if (!records)
      return Unexpected{records.error()};
    // front and back are valid because decode_frame refuses a frame without records.
    FrameEntry entry{.offset = offset,
                     .size = static_cast<std::uint32_t>(frame_size),
                     .records = static_cast<std::uint32_t>(records->size()),
                     .first_ns = records->front().time_ns,
                     .last_ns = records->back().time_ns,
                     .flags = 0};
    for (const auto& record : *records) {
      if (record.kind == RecordKind::Checkpoint)
        entry.flags |= FRAME_HAS_CHECKPOINT;
      else if (record.kind == RecordKind::Connected || record.kind == RecordKind::Disconnected)
        entry.flags |= FRAME_HAS_CONNECTION_CHANGE;
      else if (record.kind == RecordKind::Message &&
               record.bytes.find("\"snapshot\"") != std::string::npos)
        entry.flags |= FRAME_HAS_SNAPSHOT;  // a hint only: it may be a false alarm
    }
    last_ns = entry.last_ns;
    frames_.push_back(entry);
    offset += frame_size;
  }
  notice_ = name_ + ": no index (the recording did not finish): found " +
            std::to_string(frames_.size()) + " frames by scanning";
  return Ok{};
}

// Decodes one complete frame, for the scan and for read_frame alike. `offset` serves the error
// texts only, and `not_before` is the earliest time the first record may have.
Expected<std::vector<Record>, std::string> ReplayReader::decode_frame(
    std::uint64_t offset, const std::string& frame, std::int64_t not_before) const {
  const auto content = ZSTD_getFrameContentSize(frame.data(), frame.size());
  if (content == ZSTD_CONTENTSIZE_ERROR || content == ZSTD_CONTENTSIZE_UNKNOWN ||
      content > MAX_FRAME_CONTENT_BYTES)
    return Unexpected{error_at(offset, "bad zstd frame header")};
  if (ZSTD_findFrameCompressedSize(frame.data(), frame.size()) != frame.size())
    return Unexpected{error_at(offset, "zstd frame does not end where the index says")};
  // Not filled in first: a header that lies about its size costs no memory
  // until the data is there.
  const auto plain = std::make_unique_for_overwrite<char[]>(content);
  const std::unique_ptr<ZSTD_DCtx, DCtxFree> decompressor(ZSTD_createDCtx());
  if (!decompressor)
    return Unexpected{error_at(offset, "cannot create the zstd decompressor")};
  // The buffer has exactly the size the header promised: a frame that holds more fails in zstd,
  // and one that holds less is caught by the size comparison.
  const auto size =
      ZSTD_decompressDCtx(decompressor.get(), plain.get(), content, frame.data(), frame.size());
  if (ZSTD_isError(size))
    return Unexpected{error_at(offset, std::string("bad zstd frame: ") + ZSTD_getErrorName(size))};
  if (size != content)
    return Unexpected{error_at(offset, "zstd frame shorter than its content size")};
  auto records = parse_records(offset, {plain.get(), size}, not_before, false);
  // Callers take the first and last record without looking, so an empty list must not get out.
  if (records && records->empty())
    return Unexpected{error_at(offset, "empty frame")};
  return records;
}

// Splits plain bytes into records: time at byte 0, kind at 8, length at 9, body from 13. A message
// of 5 bytes thus moves `at` on by 18. With `cut` set, an incomplete last record ends the list
// quietly; otherwise it is an error. Times may repeat but not decrease.
Expected<std::vector<Record>, std::string> ReplayReader::parse_records(std::uint64_t offset,
                                                                       std::string_view plain,
                                                                       std::int64_t not_before,
                                                                       bool cut) const {
  std::vector<Record> records;
  std::size_t at = 0;
  const auto record_error = [&](const std::string& what) {
    return Unexpected{error_at(offset, what + " at byte " + std::to_string(at) + " of the frame")};
  };
  while (at < plain.size()) {
    const bool whole_prefix = plain.size() - at >= RECORD_PREFIX_BYTES;
    if (cut && (!whole_prefix ||
                plain.size() - at - RECORD_PREFIX_BYTES < get_le(plain.data() + at + 9, 4)))
      break;  // where the cut came
    if (!whole_prefix)
      return record_error("truncated record");
    const auto time_ns = as_signed(get_le(plain.data() + at, 8));
    const auto kind = static_cast<std::uint8_t>(plain[at + 8]);
    const auto length = get_le(plain.data() + at + 9, 4);
    if (!valid_kind(kind))
      return record_error("unknown record kind " + std::to_string(kind));
    if (length > MAX_RECORD_BYTES || (!carries_bytes(static_cast<RecordKind>(kind)) && length != 0))
      return record_error("bad record length " + std::to_string(length));
    // `whole_prefix` was checked above, so this subtraction cannot wrap.
    if (plain.size() - at - RECORD_PREFIX_BYTES < length)
      return record_error("truncated record");
    if (time_ns < not_before)
      return record_error("record time goes backwards");
    not_before = time_ns;
    records.push_back(Record{time_ns, static_cast<RecordKind>(kind),
                             std::string(plain.substr(at + RECORD_PREFIX_BYTES, length))});
    at += RECORD_PREFIX_BYTES + length;
  }
  return records;
}

// Recovers what it can of the frame the recording broke off in. The list is empty when nothing was
// cut. These records belong after those of the last listed frame, and neither frame_at nor
// read_frame knows of them.
Expected<std::vector<Record>, std::string> ReplayReader::read_cut_frame() const {
  if (!cut_at_)
    return std::vector<Record>{};
  std::string cut;
  if (!source_->read_at(*cut_at_, static_cast<std::size_t>(frames_end_ - *cut_at_), cut))
    return Unexpected{error_at(*cut_at_, "cut frame cannot be read")};
  // The blocks that arrived whole decode; the stream stops where the cut is.
  const std::unique_ptr<ZSTD_DCtx, DCtxFree> decompressor(ZSTD_createDCtx());
  if (!decompressor)
    return Unexpected{error_at(*cut_at_, "cannot create the zstd decompressor")};
  std::string plain;
  ZSTD_inBuffer in{cut.data(), cut.size(), 0};
  // The frame's own size is not relied on here, so this limit is what stops the output from
  // growing without end.
  while (plain.size() < MAX_FRAME_CONTENT_BYTES) {
    const auto done = plain.size();
    // Grows by one output block, then shrinks to what was really written, so `plain` never keeps
    // filler bytes that would be parsed as records.
    plain.resize(done + ZSTD_DStreamOutSize());
    ZSTD_outBuffer out{plain.data() + done, plain.size() - done, 0};
    const auto result = ZSTD_decompressStream(decompressor.get(), &out, &in);
    plain.resize(done + out.pos);
    // Used-up input alone is no reason to stop, since the decompressor may still hold output; only
    // a round that also yields nothing ends the loop. An error keeps what was decoded before it.
    if (ZSTD_isError(result) || result == 0 || (in.pos == in.size && out.pos == 0))
      break;
  }
  // The cut frame continues the last whole one, so its times may not go back behind that frame, or
  // behind the header's start time when there is none.
  const auto not_before = frames_.empty() ? header_.start_time_ns : frames_.back().last_ns;
  return parse_records(*cut_at_, plain, not_before, true);
}

Expected<std::vector<Record>, std::string> ReplayReader::read_frame(std::size_t index) const {
  // at() throws for an index past the end, and frame_at can return such an index.
  const auto& entry = frames_.at(index);
  std::string frame;
  if (!source_->read_at(entry.offset, entry.size, frame))
    return Unexpected{error_at(entry.offset, "frame cut short")};
  auto records = decode_frame(entry.offset, frame, entry.first_ns);
  if (!records)
    return records;
  // The entries from read_index were checked only against each other; this compares one with the
  // records themselves. The flags are not compared, as the scan sets its snapshot flag on a mere
  // hint.
  if (records->size() != entry.records || records->front().time_ns != entry.first_ns ||
      records->back().time_ns != entry.last_ns)
    return Unexpected{error_at(entry.offset, "frame does not match its index entry")};
  return records;
}

// The first frame that ends at or after the time, by binary search over the ordered last_ns. For
// frames ending at 10, 20 and 30, time 20 gives 1, time 21 gives 2 and time 31 gives 3, the number
// of frames, which stands for none.
std::size_t ReplayReader::frame_at(std::int64_t time_ns) const {
  const auto found =
      std::partition_point(frames_.begin(), frames_.end(),
                           [&](const FrameEntry& entry) { return entry.last_ns < time_ns; });
  return static_cast<std::size_t>(found - frames_.begin());
}

}  // namespace scanner::replay
