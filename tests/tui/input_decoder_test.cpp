/*
 * Feeds terminal input bytes to the decoder and compares the events that come out, using one table
 * for whole sequences and for sequences cut in two, then separate tests for held input, pastes and
 * limits. The decoder carries state from one feed to the next: feed returns the events completed
 * so far, waiting tells what is being held, and expire settles it when no more bytes come. Table
 * cases therefore start with a fresh decoder, so that nothing held by one reaches the next.
 */
#include "tui/input_decoder.hpp"

#include <gtest/gtest.h>

#include "input_events.hpp"

namespace tui {
namespace {

using testing::ALT;
using testing::ch;
using testing::CONTROL;
using testing::function;
using testing::key;
using testing::SHIFT;

struct Case {
  // The input is a std::string, not a char pointer, so that a zero byte counts: Control+Space is
  // built as std::string(1, '\0') because a literal would be read as ending there.
  const char* name;
  std::string bytes;
  std::vector<Event> events;
};

// Shared by the whole and the split test, so a new row is also tried at every cut and its events
// must not depend on how the bytes arrive. Malformed input costs only itself: in "a\xc3(" the lone
// lead byte goes and "(" is kept, and an Esc inside an unfinished sequence drops that sequence and
// starts another.
const std::vector<Case>& decoder_cases() {
  // A modifier parameter is 1 plus a sum of Shift 1, Alt 2 and Control 4: 5 is Control, 4 is
  // Alt+Shift. Mouse positions count from 1 on the wire and from 0 in the event, so SGR "10;5" is
  // column 9, row 4. X10 sends one byte per value with 32 added: in " !*" the space is button 0,
  // "!" (33) is column 0 and "*" (42) is row 9.
  static const std::vector<Case> cases{
      {"letter", "q", {ch('q')}},
      {"upper-case letter", "Q", {ch('Q')}},
      {"several characters", "ab", {ch('a'), ch('b')}},
      {"two-byte character", "é", {ch(U'é')}},
      {"four-byte character", "🚀", {ch(U'🚀')}},
      {"Control+C", "\x03", {ch('c', CONTROL)}},
      {"Control+A", "\x01", {ch('a', CONTROL)}},
      {"Control+Z", "\x1a", {ch('z', CONTROL)}},
      {"Control+Space", std::string(1, '\0'), {ch(' ', CONTROL)}},
      {"Tab", "\t", {key(KeyCode::Tab)}},
      {"Enter as CR", "\r", {key(KeyCode::Enter)}},
      {"Enter as LF", "\n", {key(KeyCode::Enter)}},
      {"Backspace as DEL", "\x7f", {key(KeyCode::Backspace)}},
      {"Backspace as BS", "\x08", {key(KeyCode::Backspace)}},
      {"Esc alone", "\x1b", {key(KeyCode::Esc)}},
      {"Esc twice", "\x1b\x1b", {key(KeyCode::Esc), key(KeyCode::Esc)}},
      {"Alt+letter", "\x1bx", {ch('x', ALT)}},
      {"Alt+Control+letter", "\x1b\x01", {ch('a', {.control = true, .alt = true})}},
      {"Alt+Backspace", "\x1b\x7f", {key(KeyCode::Backspace, ALT)}},
      {"Up", "\x1b[A", {key(KeyCode::Up)}},
      {"Down", "\x1b[B", {key(KeyCode::Down)}},
      {"Right", "\x1b[C", {key(KeyCode::Right)}},
      {"Left", "\x1b[D", {key(KeyCode::Left)}},
      {"Up in SS3 form", "\x1bOA", {key(KeyCode::Up)}},
      {"Control+Up", "\x1b[1;5A", {key(KeyCode::Up, CONTROL)}},
      {"Shift+Left", "\x1b[1;2D", {key(KeyCode::Left, SHIFT)}},
      {"Alt+Shift+Down", "\x1b[1;4B", {key(KeyCode::Down, {.shift = true, .alt = true})}},
      {"Home", "\x1b[H", {key(KeyCode::Home)}},
      {"End", "\x1b[F", {key(KeyCode::End)}},
      {"Home in SS3 form", "\x1bOH", {key(KeyCode::Home)}},
      {"Home in tilde form", "\x1b[1~", {key(KeyCode::Home)}},
      {"End in tilde form", "\x1b[4~", {key(KeyCode::End)}},
      {"Insert", "\x1b[2~", {key(KeyCode::Insert)}},
      {"Delete", "\x1b[3~", {key(KeyCode::Delete)}},
      {"Control+Delete", "\x1b[3;5~", {key(KeyCode::Delete, CONTROL)}},
      {"Page Up", "\x1b[5~", {key(KeyCode::PageUp)}},
      {"Page Down", "\x1b[6~", {key(KeyCode::PageDown)}},
      {"BackTab", "\x1b[Z", {key(KeyCode::BackTab, SHIFT)}},
      {"F1 in SS3 form", "\x1bOP", {function(1)}},
      {"F4 in SS3 form", "\x1bOS", {function(4)}},
      {"Shift+F1 in CSI form", "\x1b[1;2P", {function(1, SHIFT)}},
      {"F5", "\x1b[15~", {function(5)}},
      {"F6", "\x1b[17~", {function(6)}},
      {"F12", "\x1b[24~", {function(12)}},
      {"Control+F12", "\x1b[24;5~", {function(12, CONTROL)}},
      {"key release", "\x1b[1;1:3A", {KeyEvent{.code = KeyCode::Up, .kind = KeyKind::Release}}},
      {"SGR mouse press", "\x1b[<0;10;5M", {MouseEvent{.column = 9, .row = 4, .pressed = true}}},
      {"SGR mouse release", "\x1b[<0;10;5m", {MouseEvent{.column = 9, .row = 4}}},
      {"SGR mouse wheel", "\x1b[<65;1;1M", {MouseEvent{.button = 65, .pressed = true}}},
      {"X10 mouse press", "\x1b[M !*", {MouseEvent{.column = 0, .row = 9, .pressed = true}}},
      {"X10 mouse release", "\x1b[M#\"!", {MouseEvent{.column = 1, .button = 3}}},
      {"focus gained", "\x1b[I", {FocusEvent{.gained = true}}},
      {"focus lost", "\x1b[O", {FocusEvent{.gained = false}}},
      {"paste", "\x1b[200~q\x1b[A\r\x1b[201~", {PasteEvent{"q\x1b[A\r"}}},
      {"empty paste", "\x1b[200~\x1b[201~", {PasteEvent{""}}},
      {"keys around a paste", "a\x1b[200~b\x1b[201~c", {ch('a'), PasteEvent{"b"}, ch('c')}},
      {"unknown CSI swallowed", "\x1b[99xq", {ch('q')}},
      {"private reply swallowed", "\x1b[?1;2cq", {ch('q')}},
      {"unknown SS3 swallowed", "\x1bOzq", {ch('q')}},
      {"stray paste end swallowed", "\x1b[201~q", {ch('q')}},
      {"sequence cut by Esc", "\x1b[1;\x1b[A", {key(KeyCode::Up)}},
      {"invalid byte dropped",
       "a\xff"
       "b",
       {ch('a'), ch('b')}},
      {"broken character dropped", "a\xc3(", {ch('a'), ch('(')}},
      {"surrogate dropped", "\xed\xa0\x80q", {ch('q')}},
      {"C1 control dropped", "\xc2\x9bq", {ch('q')}},
  };
  return cases;
}

// Decodes `bytes` as one read after which nothing more came in time.
std::vector<Event> decode_alone(InputDecoder& decoder, std::string_view bytes) {
  std::vector<Event> events = decoder.feed(bytes);
  // Expiring after the feed brings out what the feed held back, such as the Esc of "Esc alone",
  // behind the events already completed.
  for (Event& event : decoder.expire())
    events.push_back(std::move(event));
  return events;
}

TEST(InputDecoder, WholeSequences) {
  for (const Case& c : decoder_cases()) {
    SCOPED_TRACE(c.name);
    InputDecoder decoder;
    EXPECT_EQ(decode_alone(decoder, c.bytes), c.events);
  }
}

TEST(InputDecoder, SequencesSplitAcrossReads) {
  for (const Case& c : decoder_cases()) {
    // Both parts are non-empty, so one-byte cases have no cut to try; "é" has one, between its two
    // bytes.
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      SCOPED_TRACE(std::string(c.name) + ", cut after byte " + std::to_string(cut));
      InputDecoder decoder;
      // The first part is fed without expiring. Otherwise "\x1b[A" cut after its first byte would
      // give Esc, "[" and "A" in place of Up.
      auto events = decoder.feed(std::string_view(c.bytes).substr(0, cut));
      for (Event& event : decode_alone(decoder, std::string_view(c.bytes).substr(cut))) {
        events.push_back(std::move(event));
      }
      EXPECT_EQ(events, c.events);
    }
  }
}

TEST(InputDecoder, HeldEscIsTheKeyOnlyOnceItExpires) {
  InputDecoder decoder;
  // The letter comes out at once, but Esc may be the start of a sequence and has to wait.
  EXPECT_EQ(decoder.feed("j\x1b"), (std::vector<Event>{ch('j')}));
  EXPECT_EQ(decoder.waiting(), InputDecoder::Waiting::EscKey);
  EXPECT_EQ(decoder.expire(), (std::vector<Event>{key(KeyCode::Esc)}));
  EXPECT_EQ(decoder.waiting(), InputDecoder::Waiting::Nothing);
  // With the Esc already given out as a key, these bytes no longer complete an Up sequence and are
  // plain letters.
  EXPECT_EQ(decoder.feed("[A"), (std::vector<Event>{ch('['), ch('A')}));
  EXPECT_TRUE(decoder.expire().empty()) << "nothing is held";
}

TEST(InputDecoder, PasteArrivingByteByByte) {
  InputDecoder decoder;
  std::vector<Event> events;
  for (const char byte : std::string_view("\x1b[200~hi\x1b[201~")) {
    // The view covers a loop variable that is gone by the next feed, so the decoder has to keep
    // its own copy of bytes it holds. The marks are split here too, and none of their bytes may
    // show up in the text.
    for (Event& event : decoder.feed({&byte, 1}))
      events.push_back(std::move(event));
  }
  EXPECT_EQ(events, (std::vector<Event>{PasteEvent{"hi"}}));
}

TEST(InputDecoder, PasteWithoutItsEndMarkEndsWhenItExpires) {
  InputDecoder decoder;
  // The input stops inside what could be the end mark "\x1b[201~". Once the wait expires, that
  // beginning turns out to be pasted text and must be in the event.
  EXPECT_TRUE(decoder.feed("\x1b[200~q2\x1b[2").empty());
  EXPECT_EQ(decoder.waiting(), InputDecoder::Waiting::PasteEnd);
  EXPECT_EQ(decoder.expire(), (std::vector<Event>{PasteEvent{"q2\x1b[2"}}));
  EXPECT_EQ(decoder.feed("q"), (std::vector<Event>{ch('q')})) << "keys are keys again";
}

TEST(InputDecoder, PasteKeepsItsFirstMebibyteAndDropsTheRest) {
  InputDecoder decoder;
  const std::string chunk(64 * 1024, 'x');
  EXPECT_TRUE(decoder.feed("\x1b[200~").empty());
  // 20 chunks of 65,536 bytes make 1,310,720. The first 16 reach the limit of 1,048,576 exactly
  // and the last four are dropped, without the paste ending early.
  for (int i = 0; i < 20; ++i)  // 1.25 MiB
    EXPECT_TRUE(decoder.feed(chunk).empty());
  // The end mark must still be recognised after the limit is reached, or the "q" behind it would
  // be lost as paste text.
  const auto events = decoder.feed("\x1b[201~q");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<PasteEvent>(events[0]).text.size(), std::size_t{1} << 20);
  EXPECT_EQ(events[1], ch('q'));
}

TEST(InputDecoder, EndlessSequenceIsDropped) {
  InputDecoder decoder;
  EXPECT_TRUE(decoder.feed("\x1b[" + std::string(100, '1')).empty());
  // A "q" could itself end a CSI sequence and be swallowed with it, so getting it as a key shows
  // that the decoder had already given the long one up.
  EXPECT_EQ(decoder.feed("q"), (std::vector<Event>{ch('q')}));
}

}  // namespace
}  // namespace tui
