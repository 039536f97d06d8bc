// The recording file: what the writer writes reads back the same, an
// unfinished file still replays, and a damaged or foreign file gives an error
// that names the file and the offset.

#include <gtest/gtest.h>
#include <zstd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/recording/replay_reader.hpp"
#include "sim/recording/replay_writer.hpp"
#include "support/temp_dir.hpp"

namespace scanner::replay {
namespace {

constexpr std::int64_t SECOND = 1'000'000'000;
constexpr std::int64_t START = 1'765'000'000 * SECOND;

using scanner::testing::TempDir;

// Binary mode keeps the bytes as they are on disk, so offsets taken from a reader can be used as
// indexes into the returned string. A file that cannot be opened gives an empty string, not an
// error.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The URL carries a key on purpose: the tests look for its value in the file and expect the header
// to read back with x=1 alone.
ReplayHeader test_header() {
  return ReplayHeader{.program_version = "0.9.251 (test)",
                      .start_time_ns = START,
                      .source_url = "wss://feed.example/api/ws/scanner?api_key=SECRET&x=1"};
}

// Seven records over four seconds: several frames, a gap in the middle.
std::vector<Record> sample_records() {
  // The spacing sets the frames: 0, 0.1 and 0.5 s, then 1.3 and 2 s, then both records at 4 s.
  // Tests below rely on these three frames of 3, 2 and 2 records, so a change here changes their
  // numbers. The last two records share a time, which the format allows.
  return {
      {START, RecordKind::Connected, ""},
      {START + SECOND / 10, RecordKind::Message, R"({"type":"snapshot","symbols":[]})"},
      {START + SECOND / 2, RecordKind::Message, R"({"type":"ping"})"},
      {START + 13 * SECOND / 10, RecordKind::Message, R"({"type":"update","symbols":[]})"},
      {START + 2 * SECOND, RecordKind::Disconnected, ""},
      {START + 4 * SECOND, RecordKind::Connected, ""},
      {START + 4 * SECOND, RecordKind::Message, std::string(100'000, 'x')},
  };
}

// A failed ASSERT leaves this helper only; the calling test carries on with the records written so
// far.
void write_records(ReplayWriter& writer, const std::vector<Record>& records) {
  for (const auto& record : records)
    ASSERT_TRUE(writer.append(record.time_ns, record.kind, record.bytes));
}

// ASSERT needs a function returning void, so a failure here is recorded with ADD_FAILURE or EXPECT
// and the path is returned all the same. The inner scope destroys the writer before a caller opens
// the file.
std::string write_file(const TempDir& dir, bool finish) {
  const auto path = dir.file(finish ? "finished.rec" : "unfinished.rec");
  {
    auto writer = ReplayWriter::create(path, test_header());
    if (!writer) {
      ADD_FAILURE() << writer.error();
      return path;
    }
    write_records(*writer, sample_records());
    if (finish) {
      EXPECT_TRUE(writer->finish());
    }
  }
  return path;
}

// Reads frame by frame in index order and joins the records. A frame that fails is recorded as a
// test failure and skipped, so the result is then shorter.
std::vector<Record> read_all(const ReplayReader& reader) {
  std::vector<Record> all;
  for (std::size_t i = 0; i < reader.frames().size(); ++i) {
    auto records = reader.read_frame(i);
    EXPECT_TRUE(records) << records.error();
    if (records)
      all.insert(all.end(), records->begin(), records->end());
  }
  return all;
}

// The reader borrows `bytes`: they must outlive it.
Expected<ReplayReader, std::string> open_bytes(const std::string& bytes) {
  return ReplayReader::open("test.rec", memory_source(bytes));
}
// A temporary string would bind to the const reference above and be gone before the reader is
// used. Deleting this overload turns that into a compile error, so callers keep the bytes in a
// named variable.
Expected<ReplayReader, std::string> open_bytes(std::string&&) = delete;

TEST(ReplayFile, WhatIsWrittenReadsBackWithItsHeaderAndIndex) {
  TempDir dir;
  auto reader = ReplayReader::open(write_file(dir, true));
  ASSERT_TRUE(reader) << reader.error();
  EXPECT_FALSE(reader->notice());
  EXPECT_EQ(reader->header().format_version, FORMAT_VERSION);
  EXPECT_EQ(reader->header().program_version, "0.9.251 (test)");
  EXPECT_EQ(reader->header().start_time_ns, START);
  EXPECT_EQ(reader->header().source_url, "wss://feed.example/api/ws/scanner?x=1");
  EXPECT_EQ(read_all(*reader), sample_records());
  // A frame spans at most a second: 0-0.5 s, 1.3-2 s, 4 s.
  ASSERT_EQ(reader->frames().size(), 3U);
  // The middle frame holds the disconnection at 2 s, hence the flag.
  EXPECT_EQ(reader->frames()[1].flags, FRAME_HAS_CONNECTION_CHANGE);
  // A moment inside a gap gives the next frame: 1 s lies between the end of frame 0 at 0.5 s and
  // the start of frame 1 at 1.3 s. A moment after the last record gives 3, the number of frames,
  // which is not a valid frame to read.
  EXPECT_EQ(reader->frame_at(START), 0U);
  EXPECT_EQ(reader->frame_at(START + SECOND), 1U);
  EXPECT_EQ(reader->frame_at(START + 3 * SECOND), 2U);
  EXPECT_EQ(reader->frame_at(START + 5 * SECOND), 3U);
}

TEST(ReplayFile, TheKeyNeverReachesTheFile) {
  TempDir dir;
  // The header is stored uncompressed, so a search of the raw bytes would find the key there.
  EXPECT_EQ(slurp(write_file(dir, true)).find("SECRET"), std::string::npos);
  struct Case {
    const char* url;
    const char* kept;
  };
  // The parameter name must match in full, so api_keys stays. Repeated keys all go; when no
  // parameter is left the question mark goes too, while a fragment such as #f is kept.
  for (const auto& [url, kept] : std::initializer_list<Case>{
           {"wss://h/p?api_key=K", "wss://h/p"},
           {"wss://h/p?a=1&api_key=K&b=2", "wss://h/p?a=1&b=2"},
           {"ws://h/p?api_key=K&api_key=L#f", "ws://h/p#f"},
           {"ws://h/p?api_keys=1", "ws://h/p?api_keys=1"},
           {"quic://h:4433", "quic://h:4433"},
       }) {
    EXPECT_EQ(url_without_api_key(url), kept) << url;
  }
}

TEST(ReplayFile, AnUnfinishedFileIsScannedAndACutFrameLeftOut) {
  TempDir dir;
  const auto path = write_file(dir, false);
  auto reader = ReplayReader::open(path);
  ASSERT_TRUE(reader) << reader.error();
  ASSERT_TRUE(reader->notice());
  EXPECT_NE(reader->notice()->find("no index"), std::string::npos);
  EXPECT_EQ(read_all(*reader), sample_records());

  // A crash in the middle of writing the last frame: the ones before it replay.
  const auto whole = slurp(path);
  // This frame's offset is where the header and the first two frames end, so each cut below keeps
  // those whole and damages the third alone.
  const auto last = reader->frames().back();
  // One byte is less than zstd's four-byte magic number, nine bytes go past it, and size - 1 lacks
  // just the final byte.
  for (const auto cut : {std::uint64_t{1}, std::uint64_t{9}, std::uint64_t{last.size - 1}}) {
    const auto bytes = whole.substr(0, last.offset + cut);
    auto cut_reader = open_bytes(bytes);
    ASSERT_TRUE(cut_reader) << cut_reader.error();
    EXPECT_EQ(cut_reader->frames().size(), 2U);
    EXPECT_NE(cut_reader->notice()->find("cut frame at offset " + std::to_string(last.offset)),
              std::string::npos)
        << *cut_reader->notice();
    const auto records = read_all(*cut_reader);
    // Three records from the first frame and two from the second; the two at 4 s are lost with the
    // cut frame.
    EXPECT_EQ(records.size(), 5U);
  }
}

// A disk that fills while the index is written: from its first byte to its last.
TEST(ReplayFile, AnIndexCutShortFallsBackToScanning) {
  TempDir dir;
  const auto whole = slurp(write_file(dir, true));
  // The index is the tail of the file: 12 bytes, one entry for each of the three frames, then the
  // trailer. Subtracting that from the file size gives its first byte. The 3 must follow the frame
  // count of sample_records().
  const auto index_at = whole.size() - (8 + 4 + 3 * INDEX_ENTRY_BYTES + INDEX_TRAILER_BYTES);
  for (const std::size_t kept : {1, 2, 3, 4, 7, 9, 40}) {
    SCOPED_TRACE(kept);
    const auto cut = whole.substr(0, index_at + kept);
    auto reader = open_bytes(cut);
    ASSERT_TRUE(reader) << reader.error();
    ASSERT_TRUE(reader->notice());
    EXPECT_NE(reader->notice()->find("cut index at offset " + std::to_string(index_at)),
              std::string::npos)
        << *reader->notice();
    EXPECT_FALSE(reader->cut_at());  // no record is lost
    EXPECT_EQ(read_all(*reader), sample_records());
  }
  // Here the index lacks only its final byte. The records must still all come back; the wording of
  // a notice is not checked.
  const auto last_byte_missing = whole.substr(0, whole.size() - 1);
  auto reader = open_bytes(last_byte_missing);
  ASSERT_TRUE(reader) << reader.error();
  EXPECT_EQ(read_all(*reader), sample_records());
}

// Every message the client accepts, and a checkpoint of a market that
// large, goes in whole; what is still too large becomes a marker.
TEST(ReplayFile, LargeRecordsReadBackWholeAndTooLargeOnesLeaveAMarker) {
  TempDir dir;
  std::string message = R"({"type":"snapshot","symbols":[)";
  // The current size goes into each symbol's name, so no two entries are equal. The loop stops at
  // the first size of 20,000,000 bytes or more.
  while (message.size() < 20'000'000)
    message += R"({"sym":"S)" + std::to_string(message.size()) + R"(","last":1.5},)";
  // The last entry ends in a comma; overwriting it with the bracket closes the list as valid JSON.
  message.back() = ']';
  message += '}';
  const auto checkpoint = checkpoint_bytes(message.substr(0, 17'000'000), "{}");
  const std::vector<Record> records = {
      {START, RecordKind::Connected, ""},
      {START + 1, RecordKind::Message, message},
      {START + 2, RecordKind::Checkpoint, checkpoint},
      {START + 3, RecordKind::Message, "after"},
  };
  const auto path = dir.file("large.rec");
  {
    auto writer = ReplayWriter::create(path, test_header());
    ASSERT_TRUE(writer) << writer.error();
    write_records(*writer, records);
    ASSERT_TRUE(writer->finish());
    EXPECT_EQ(writer->skipped(), 0U);
  }
  auto reader = ReplayReader::open(path);
  ASSERT_TRUE(reader) << reader.error();
  // Compared inside EXPECT_TRUE, so a mismatch reports false and does not print the records.
  EXPECT_TRUE(read_all(*reader) == records);

  const auto limited = dir.file("limited.rec");
  {
    auto writer = ReplayWriter::create(limited, test_header(), {.max_record_bytes = 1000});
    ASSERT_TRUE(writer) << writer.error();
    // One byte over the limit of 1000. The append still succeeds: leaving a record out is counted
    // by skipped(), not reported as a failure.
    ASSERT_TRUE(writer->append(START, RecordKind::Message, std::string(1001, 'x')));
    ASSERT_TRUE(writer->append(START + 1, RecordKind::Message, "small"));
    ASSERT_TRUE(writer->finish());
    EXPECT_EQ(writer->skipped(), 1U);
  }
  auto limited_reader = ReplayReader::open(limited);
  ASSERT_TRUE(limited_reader) << limited_reader.error();
  const auto read = read_all(*limited_reader);
  ASSERT_EQ(read.size(), 2U);
  EXPECT_EQ(read[0].kind, RecordKind::Skipped);
  // The marker stands in the record's place and tells its kind, its size and the limit.
  EXPECT_EQ(read[0].bytes, "message of 1001 bytes left out: a record holds at most 1000");
  EXPECT_EQ(read[1].bytes, "small");
}

// Hand-made files: the header, then frames of the given contents.
std::string header_bytes(std::uint16_t version = FORMAT_VERSION) {
  // The body is 14 bytes: the start time in 8, then two one-letter strings, each behind a 2-byte
  // length. Before it come the 8-byte magic, the version at offset 8 and the body length at offset
  // 10, so the body starts at 14 and the frames at 28.
  std::string body;
  put_le(body, static_cast<std::uint64_t>(START), 8);
  put_le(body, 1, 2);
  body += "v";
  put_le(body, 1, 2);
  body += "u";
  std::string bytes(FILE_MAGIC);
  put_le(bytes, version, 2);
  put_le(bytes, body.size(), 4);
  return bytes + body;
}

// The length is passed apart from the bytes so that a test can make the two disagree. The fields
// before the bytes take 8 + 1 + 4 = 13 bytes.
std::string record_bytes(std::int64_t time_ns, std::uint8_t kind, std::uint32_t length,
                         std::string_view bytes) {
  std::string out;
  put_le(out, static_cast<std::uint64_t>(time_ns), 8);
  put_le(out, kind, 1);
  put_le(out, length, 4);
  return out + std::string(bytes);
}

// The checksum lets the decoder refuse a frame whose changed bytes would still decompress.
// ZSTD_compress2 is used because it honours the parameter set on the context. The buffer starts at
// the worst-case size and is then cut to the size written.
std::string frame_of(const std::string& content) {
  std::string frame(ZSTD_compressBound(content.size()), '\0');
  const std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> context(ZSTD_createCCtx(),
                                                                   ZSTD_freeCCtx);
  ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
  frame.resize(
      ZSTD_compress2(context.get(), frame.data(), frame.size(), content.data(), content.size()));
  return frame;
}

TEST(ReplayFile, DamagedOrForeignFilesNameTheFileAndTheOffset) {
  const auto header = header_bytes();
  const auto good = frame_of(record_bytes(START, 1, 2, "{}"));
  // Faults inside a frame are reported at the offset of that frame, not of the record; a truncated
  // record adds its position within the frame's content.
  const auto frames_at = std::to_string(header.size());
  const auto second_at = std::to_string(header.size() + good.size());
  auto corrupt = good;
  corrupt[corrupt.size() / 2] ^= 0x55;
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;  // "test.rec: at offset N: " and then this
  };
  // These files have no index, so opening them walks the frames and meets the fault at once. In
  // the time case the second frame starts one nanosecond before the first, which shows that order
  // is checked across frames.
  const std::vector<Case> cases = {
      {"empty file", "", "0: file too short"},
      {"wrong magic", "GIF89a" + header.substr(6) + good, "0: not a scanner recording"},
      {"newer version", header_bytes(FORMAT_VERSION + 1) + good,
       "8: format version " + std::to_string(FORMAT_VERSION + 1) +
           " is not one this program reads"},
      {"header cut short", header.substr(0, header.size() - 1), "14: header cut short"},
      {"truncated record", header + frame_of(record_bytes(START, 1, 2, "{}").substr(0, 10)),
       frames_at + ": truncated record at byte 0"},
      {"record longer than its frame", header + frame_of(record_bytes(START, 1, 3, "{}")),
       frames_at + ": truncated record at byte 0"},
      {"bad length", header + frame_of(record_bytes(START, 1, MAX_RECORD_BYTES + 1, "{}")),
       frames_at + ": bad record length"},
      {"change with bytes", header + frame_of(record_bytes(START, 2, 2, "{}")),
       frames_at + ": bad record length 2"},
      {"unknown kind", header + frame_of(record_bytes(START, 9, 0, "")),
       frames_at + ": unknown record kind 9"},
      {"time goes back", header + good + frame_of(record_bytes(START - 1, 1, 0, "")),
       second_at + ": record time goes backwards"},
      {"bad frame", header + corrupt + good, frames_at + ": bad zstd frame"},
      {"not a frame", header + "not zstd at all, and long enough" + good,
       frames_at + ": not a zstd frame"},
  };
  for (const auto& [name, bytes, error] : cases) {
    SCOPED_TRACE(name);
    const auto reader = open_bytes(bytes);
    ASSERT_FALSE(reader);
    // rfind with position 0 tests for a prefix, so an expected text may stop before the end of the
    // message, as "bad record length" does.
    EXPECT_EQ(reader.error().rfind("test.rec: at offset " + error, 0), 0U) << reader.error();
  }
}

TEST(ReplayFile, ADamagedIndexedFileFailsWhereItIsDamaged) {
  TempDir dir;
  const auto whole = slurp(write_file(dir, true));
  auto reader = open_bytes(whole);
  ASSERT_TRUE(reader);
  const auto frame = reader->frames()[1];
  // The index begins right after the last frame.
  const auto index_at = reader->frames().back().offset + reader->frames().back().size;

  auto bad_frame = whole;
  bad_frame[frame.offset + frame.size / 2] ^= 0x55;
  auto damaged = open_bytes(bad_frame);
  ASSERT_TRUE(damaged);  // the index alone is read at open
  const auto read = damaged->read_frame(1);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().rfind("test.rec: at offset " + std::to_string(frame.offset) + ": ", 0), 0U)
      << read.error();

  auto bad_index = whole;
  // Twelve bytes precede the entries, and one entry is stepped over to reach the second. Unlike an
  // index cut short, one that is complete but contradictory is refused and not replaced by a scan.
  bad_index[index_at + 12 + INDEX_ENTRY_BYTES] ^= 0x01;  // the second entry's offset
  const auto refused = open_bytes(bad_index);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("index entry 1 is inconsistent"), std::string::npos)
      << refused.error();
}

TEST(ReplayFile, TheWriterKeepsAnExistingFileAndTimeOrder) {
  TempDir dir;
  const auto path = write_file(dir, true);
  // Creating over an existing recording fails, and the error names the path.
  const auto again = ReplayWriter::create(path, test_header());
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().find(path), std::string::npos);

  // A clock that steps back is recorded as no time passing: the file stays readable.
  const auto stepped = dir.file("stepped.rec");
  {
    auto writer = ReplayWriter::create(stepped, test_header());
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->append(START + SECOND, RecordKind::Message, "a"));
    ASSERT_TRUE(writer->append(START, RecordKind::Message, "b"));
    ASSERT_TRUE(writer->finish());
  }
  auto reader = ReplayReader::open(stepped);
  ASSERT_TRUE(reader) << reader.error();
  const auto records = read_all(*reader);
  ASSERT_EQ(records.size(), 2U);
  // The second record was appended with a time one second earlier and takes the time of the first.
  // Written as given, it would be refused on reading as time going backwards.
  EXPECT_EQ(records[1].time_ns, START + SECOND);
}

TEST(ReplayFile, AFileOfTheFirstVersionStillReads) {
  const auto bytes = header_bytes(1) + frame_of(record_bytes(START, 1, 2, "{}"));
  auto reader = open_bytes(bytes);
  ASSERT_TRUE(reader) << reader.error();
  EXPECT_EQ(reader->header().format_version, 1);
  // The parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(read_all(*reader), (std::vector<Record>{{START, RecordKind::Message, "{}"}}));
}

}  // namespace
}  // namespace scanner::replay
