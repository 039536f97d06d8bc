// `dump` as a terminal sees it: whatever a recording holds, one record is
// one line of printable text, the header's times never overflow, and a file
// cut short is shown up to its last whole record and then reported.

#include "sim/recording_dump.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <sstream>

#include "common/utf8.hpp"
#include "sim/recording/escape_controls.hpp"
#include "sim/recording/replay_reader.hpp"
#include "sim/recording/replay_writer.hpp"
#include "support/temp_dir.hpp"

namespace scanner::sim {
namespace {

using replay::escape_controls;
using replay::RecordKind;
using replay::ReplayWriter;
using scanner::testing::TempDir;

constexpr std::int64_t SECOND = 1'000'000'000;
// In nanoseconds this is 1.765e18, well inside the signed 64-bit limit of about 9.22e18.
constexpr std::int64_t START = 1'765'000'000 * SECOND;

// One run's result: the tests expect status 0 for a recording read to its end and 1 for one cut
// short.
struct Dumped {
  int status;
  std::string out;
  std::string err;
};

Dumped dump(const std::string& path) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = dump_recording(path, out, err);
  return {status, out.str(), err.str()};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // Only '\n' splits lines, so an unescaped carriage return stays in its line, where printable()
  // finds it.
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Valid UTF-8 without a C0 or C1 control or DEL: nothing a terminal acts on.
bool printable(std::string_view line) {
  // Validity is settled first, so the loop below decodes only well-formed text.
  if (!is_valid_utf8(line))
    return false;
  bool clean = true;
  for_each_char(
      line, [&](char32_t ch) { clean &= ch >= 0x20 && ch != 0x7F && !(ch >= 0x80 && ch <= 0x9F); });
  return clean;
}

TEST(RecordingDump, ControlCharactersAreEscapedReversibly) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"plain JSON", R"({"sym":"AAPL","name":"Café"})", R"({"sym":"AAPL","name":"Café"})"},
      {"OSC title", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
      {"colour and carriage return", "\x1b[31mred\r+0.000 message forged",
       "\\x1b[31mred\\r+0.000 message forged"},
      {"line breaks and tab", "a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
      {"C1 CSI and NEL",
       "\xc2\x9b"
       "31m\xc2\x85",
       "\\u009b31m\\u0085"},
      {"invalid UTF-8", "\x9b\xff\xc3", "\\x9b\\xff\\xc3"},
      {"a backslash", R"(a\x1b\\)", R"(a\\x1b\\\\)"},
      {"printable beyond C1", "\xc2\xa0\xe2\x82\xac", "\xc2\xa0\xe2\x82\xac"},
      {"right-to-left override and line separator", "exe.\xe2\x80\xae\xe2\x80\xa8",
       "exe.\\u202e\\u2028"},
  };
  for (const auto& [name, bytes, shown] : cases) {
    SCOPED_TRACE(name);
    // Only this comparison covers U+202E and U+2028: neither is a control, so printable() accepts
    // them unescaped.
    EXPECT_EQ(escape_controls(bytes), shown);
    EXPECT_TRUE(printable(escape_controls(bytes)));
  }
}

TEST(RecordingDump, HostileTextsStayOneLineOfPrintableTextEach) {
  TempDir dir;
  const auto path = dir.file("hostile.rec");
  // The last text is split in two literals because a hex escape takes every hex digit after it and
  // would swallow the "1".
  const std::vector<std::string> texts = {
      "\x1b]0;pwned\x07\x1b[2J",
      "{\"type\":\"ping\"}\r+9.999 message forged",
      "{\n  \"type\": \"ping\"\n}",
      "\xc2\x9b"
      "1;1H\x9b\xff",
  };
  {
    // The header's own strings carry controls too, since the dump prints them in its first lines.
    auto writer = ReplayWriter::create(
        path,
        {.program_version = "v\x1b[8m", .start_time_ns = START, .source_url = "ws://h/\n# x"});
    ASSERT_TRUE(writer) << writer.error();
    ASSERT_TRUE(writer->append(START, RecordKind::Connected, ""));
    // Messages are 0.1 s apart starting at 0.1 s, so texts[1] is shown at +0.200.
    for (std::size_t i = 0; i < texts.size(); ++i)
      ASSERT_TRUE(writer->append(START + static_cast<std::int64_t>(i + 1) * SECOND / 10,
                                 RecordKind::Message, texts[i]));
    ASSERT_TRUE(writer->finish());
  }
  const auto dumped = dump(path);
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  const auto lines = lines_of(dumped.out);
  // Four header lines, the connected record and one line per text, 9 in all; a line break let
  // through would raise the count.
  ASSERT_EQ(lines.size(), 4 + 1 + texts.size()) << dumped.out;
  for (const auto& line : lines)
    EXPECT_TRUE(printable(line)) << line;
  EXPECT_EQ(lines[0], "# format 2, written by v\\x1b[8m");
  EXPECT_EQ(lines[2], "# source ws://h/\\n# x");
  EXPECT_EQ(lines[3], "# 1 frames, 5 records");
  EXPECT_EQ(lines[4], "+0.000 connected");
  EXPECT_EQ(lines[6], "+0.200 message {\"type\":\"ping\"}\\r+9.999 message forged");
}

// Start times a mutated header may carry, against records far from them.
TEST(RecordingDump, AnyStartTimeFormatsWithoutOverflow) {
  constexpr auto MIN = std::numeric_limits<std::int64_t>::min();
  constexpr auto MAX = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t start;
    std::int64_t record;
    const char* started;
  };
  // MAX - MIN does not fit in 64 signed bits, so the first case would overflow a plain
  // subtraction. Times before 1970 round down, not towards zero: -1 ns is 23:59:59.999 of the day
  // before, and MIN ends in .145 where truncation would give .146.
  for (const auto& [start, record, started] : std::initializer_list<Case>{
           {MIN, MAX, "# started 1677-09-21T00:12:43.145Z"},
           {-1, 0, "# started 1969-12-31T23:59:59.999Z"},
           {MAX, MAX, "# started 2262-04-11T23:47:16.854Z"},
       }) {
    SCOPED_TRACE(started);
    TempDir dir;
    const auto path = dir.file("times.rec");
    {
      auto writer = ReplayWriter::create(
          path, {.program_version = "v", .start_time_ns = start, .source_url = "ws://h"});
      ASSERT_TRUE(writer) << writer.error();
      ASSERT_TRUE(writer->append(record, RecordKind::Message, "{}"));
      ASSERT_TRUE(writer->finish());
    }
    const auto dumped = dump(path);
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    const auto lines = lines_of(dumped.out);
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(lines[1], started);
    // No record here is earlier than its start, so a minus sign would mean that the difference had
    // wrapped.
    EXPECT_TRUE(lines[4].starts_with("+")) << lines[4];
  }
}

// A disk that filled in the middle of a frame: the records that reached it
// whole are shown, then the cut is reported with its offset.
TEST(RecordingDump, ACutFileIsShownUpToItsLastWholeRecordThenReported) {
  TempDir dir;
  const auto path = dir.file("cut.rec");
  // The fixed seed gives the same texts, and so the same cut, on every run.
  std::mt19937 random(7);
  std::vector<std::string> texts;
  {
    auto writer = ReplayWriter::create(
        path, {.program_version = "v", .start_time_ns = START, .source_url = "ws://h"});
    ASSERT_TRUE(writer) << writer.error();
    // Incompressible records across several zstd blocks of one frame.
    for (int i = 0; i < 12; ++i) {
      std::string text(40'000, ' ');
      for (auto& ch : text)
        ch = static_cast<char>('a' + random() % 26);
      // Records are 1 ns apart, so every one of them is shown at +0.000.
      ASSERT_TRUE(writer->append(START + i, RecordKind::Message, text));
      texts.push_back(text);
    }
  }  // unfinished: no index
  auto reader = replay::ReplayReader::open(path);
  ASSERT_TRUE(reader) << reader.error();
  // With a single frame holding all the records, the cut below is certain to fall among them.
  ASSERT_EQ(reader->frames().size(), 1U);
  const auto frame = reader->frames()[0];

  // Keeps everything before the frame and the first two thirds of it, enough for some records to
  // survive whole but not all.
  std::filesystem::resize_file(path, frame.offset + frame.size * 2 / 3);
  const auto dumped = dump(path);
  EXPECT_EQ(dumped.status, 1);
  // The offset reported is where the damaged frame starts, not where the file now ends.
  EXPECT_NE(dumped.err.find("scanner-sim: error: " + path + ": cut short in the frame at offset " +
                            std::to_string(frame.offset)),
            std::string::npos)
      << dumped.err;
  const auto lines = lines_of(dumped.out);
  // At least two records must be shown and at least one must be missing. The upper bound also
  // keeps texts[i - 4] in range below.
  ASSERT_GT(lines.size(), 4U + 1);
  ASSERT_LT(lines.size(), 4U + texts.size());
  // Comparing inside EXPECT_TRUE keeps two 40'000-character strings out of the failure output.
  for (std::size_t i = 4; i < lines.size(); ++i)
    EXPECT_TRUE(lines[i] == "+0.000 message " + texts[i - 4]) << "record " << i - 4;
}

}  // namespace
}  // namespace scanner::sim
