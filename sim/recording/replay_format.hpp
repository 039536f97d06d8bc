#pragma once
// The recording file's building blocks, shared by its writer and its reader.
// The byte layout is described in docs/replay-format.md.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace scanner::replay {

inline constexpr std::string_view FILE_MAGIC = "SCANREPL";
// Version 2 raised the record and frame limits and added the kind `Skipped`;
// version 1 files read as they are.
inline constexpr std::uint16_t FORMAT_VERSION = 2;
// Magic, version and the header body's length.
inline constexpr std::size_t HEADER_PREFIX_BYTES = 8 + 2 + 4;
inline constexpr std::size_t MAX_HEADER_BODY_BYTES = 64 * 1024;

// A record: receive time, kind, length, then the bytes.
inline constexpr std::size_t RECORD_PREFIX_BYTES = 8 + 1 + 4;
// Room for any message the client accepts (128 MiB) and for a checkpoint of
// a market that large.
inline constexpr std::uint32_t MAX_RECORD_BYTES = 256 * 1024 * 1024;
// A frame holds whole records and is closed once it passes a soft size, or
// before a record would take it past this.
inline constexpr std::uint64_t MAX_FRAME_CONTENT_BYTES = MAX_RECORD_BYTES + 16 * 1024 * 1024;

// The index travels in a zstd skippable frame, so that zstd tools read past it.
inline constexpr std::uint32_t INDEX_FRAME_MAGIC = 0x184D2A5A;
inline constexpr std::size_t INDEX_ENTRY_BYTES = 8 + 4 + 4 + 8 + 8 + 4;
// The file's last bytes: the index frame's offset, then this.
inline constexpr std::string_view INDEX_END_MAGIC = "SCANIDX1";
inline constexpr std::size_t INDEX_TRAILER_BYTES = 8 + 8;

enum class RecordKind : std::uint8_t {
  Message = 1,       // one feed message text, as received
  Connected = 2,     // the feed connection came up
  Disconnected = 3,  // the feed connection went down
  // The market as received so far, written now and then by the recorder so
  // that a replay can start anywhere without decoding from the session's
  // first snapshot: see `checkpoint_bytes`. Never served as a message.
  Checkpoint = 4,
  // A record too large to store, left out: its bytes say what it was. The
  // recording goes on after it.
  Skipped = 5,
};

// "message", "connected", ...: the kind as `dump` and the skipped records name it.
std::string_view record_kind_name(RecordKind kind);

// The difference `later - earlier`, saturated rather than overflowed: a
// file's times may be anything.
std::int64_t nanoseconds_between(std::int64_t earlier, std::int64_t later);

struct Record {
  std::int64_t time_ns = 0;  // receive time, UTC nanoseconds since the Unix epoch
  RecordKind kind = RecordKind::Message;
  std::string bytes;  // the message text; empty for a connection change
  friend bool operator==(const Record&, const Record&) = default;
};

struct ReplayHeader {
  std::uint16_t format_version = FORMAT_VERSION;
  std::string program_version;
  std::int64_t start_time_ns = 0;  // UTC nanoseconds since the Unix epoch
  std::string source_url;          // never with its api_key
};

// What a frame holds, so that a reader can find a moment without decoding.
inline constexpr std::uint32_t FRAME_HAS_SNAPSHOT = 1;
inline constexpr std::uint32_t FRAME_HAS_CONNECTION_CHANGE = 2;
inline constexpr std::uint32_t FRAME_HAS_CHECKPOINT = 4;

struct FrameEntry {
  std::uint64_t offset = 0;  // of the zstd frame in the file
  std::uint32_t size = 0;    // compressed bytes
  std::uint32_t records = 0;
  std::int64_t first_ns = 0;
  std::int64_t last_ns = 0;
  std::uint32_t flags = 0;
  friend bool operator==(const FrameEntry&, const FrameEntry&) = default;
};

// The URL with every `api_key` query parameter taken out: the key never
// reaches the file.
std::string url_without_api_key(std::string_view url);

// A checkpoint's bytes: the snapshot text behind its 4-byte length, then
// the after-hours text (empty before the first list).
std::string checkpoint_bytes(std::string_view snapshot, std::string_view after_hours);
struct CheckpointTexts {
  std::string_view snapshot;
  std::string_view after_hours;
};
// Nothing when `bytes` is not a checkpoint's.
std::optional<CheckpointTexts> split_checkpoint(std::string_view bytes);

// Little-endian integers, whatever the machine.
void put_le(std::string& out, std::uint64_t value, std::size_t bytes);
std::uint64_t get_le(const char* in, std::size_t bytes);

}  // namespace scanner::replay
