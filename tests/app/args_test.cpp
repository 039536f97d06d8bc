/*
 * Checks how the command line becomes settings and how the API key is wiped from the argument
 * memory. The parsing tests pass lists of texts through one helper and look at either side of the
 * result: settings on success, or an exit with a status, output text and error text. Help and
 * version come back on that second side with status 0, usage errors with status 2. The wiping
 * tests go through argc and argv instead, over a writable block of memory.
 */
#include "app/args.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace scanner {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The vector parameter lets a test write the arguments as a braced list. The views point into
// string literals, so they stay valid after the list is gone.
Expected<Args, CommandLineExit> read(const std::vector<std::string_view>& arguments) {
  return read_args(arguments);
}

TEST(ReadArgs, DefaultsWithoutArguments) {
  const auto args = read({});
  ASSERT_TRUE(args);
  EXPECT_EQ(args->url, "wss://feed.quorvalin.example/api/ws/scanner");
  EXPECT_EQ(args->max_rows, 50u);
  EXPECT_EQ(args->protocol, "ws");
  EXPECT_EQ(args->quic_url, "quic://feed.quorvalin.example:4433");
  EXPECT_EQ(args->api_key, std::nullopt);
}

TEST(ReadArgs, AcceptsEachOptionInBothForms) {
  struct Case {
    const char* name;
    std::vector<std::string_view> arguments;
    Args expected;
  };
  const Args defaults;
  // Copies the defaults and changes the copy, so a case names only the fields it expects to differ
  // and the others are still compared with their defaults.
  auto with = [&defaults](auto change) {
    Args args = defaults;
    change(args);
    return args;
  };
  // An equals form splits at its first equals sign only: --api-key=a=b gives the key a=b. An empty
  // value still counts as given, so the key becomes an empty text and not the nullopt of a missing
  // option.
  const std::vector<Case> cases = {
      {"max-rows with a plus", {"--max-rows", "+7"}, with([](Args& a) { a.max_rows = 7; })},
      {"max-rows 0", {"--max-rows=0"}, with([](Args& a) { a.max_rows = 0; })},
      {"max-rows at the 64-bit limit", {"--max-rows=18446744073709551615"}, with([](Args& a) {
         // 2^64 - 1, the largest value that fits; one more, 18446744073709551616, is among the
         // usage errors below.
         a.max_rows = std::numeric_limits<std::uint64_t>::max();
       })},
      {"empty api key after equals", {"--api-key="}, with([](Args& a) { a.api_key = ""; })},
      {"empty api key as its own argument", {"--api-key", ""}, with([](Args& a) {
         a.api_key = "";
       })},
      {"a value holding equals signs", {"--api-key=a=b", "--url=wss://h/p?x=1"}, with([](Args& a) {
         a.api_key = "a=b";
         a.url = "wss://h/p?x=1";
       })},
      {"texts are taken unchanged",
       {"--protocol", "QUIC", "--url", "", "--quic-url", "quic://ключ:1"},
       with([](Args& a) {
         a.protocol = "QUIC";
         a.url = "";
         a.quic_url = "quic://ключ:1";
       })},
      {"a value may start with a hyphen after equals", {"--api-key=-secret"}, with([](Args& a) {
         a.api_key = "-secret";
       })},
      {"all five",
       {"--url=ws://127.0.0.1:9/x", "--max-rows", "3", "--protocol=quic", "--quic-url",
        "quic://127.0.0.1:4433", "--api-key", "k"},
       Args{"ws://127.0.0.1:9/x", 3, "quic", "quic://127.0.0.1:4433", "k"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto args = read(c.arguments);
    ASSERT_TRUE(args) << args.error().err;
    EXPECT_EQ(args->url, c.expected.url);
    EXPECT_EQ(args->max_rows, c.expected.max_rows);
    EXPECT_EQ(args->protocol, c.expected.protocol);
    EXPECT_EQ(args->quic_url, c.expected.quic_url);
    EXPECT_EQ(args->api_key, c.expected.api_key);
  }
}

TEST(ReadArgs, HelpListsEveryOptionWithValueNameDefaultAndHelpText) {
  for (std::string_view flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    const auto outcome = read({flag});
    ASSERT_FALSE(outcome);
    // Help yields no settings, so it arrives on the error side, but with status 0 and its text in
    // out rather than err.
    const CommandLineExit& exit = outcome.error();
    EXPECT_EQ(exit.status, 0);
    EXPECT_EQ(exit.err, "");
    for (const char* text : {
             "Terminal UI for Quorvalin market scanner",
             "Usage: scanner-tui",
             "--url URL=wss://feed.quorvalin.example/api/ws/scanner",
             "WebSocket URL (quorvalin-api or direct market-scanner)",
             "--max-rows MAX_ROWS=50",
             "--protocol PROTOCOL=ws",
             R"(Transport protocol: "ws" or "quic")",
             "--quic-url QUIC_URL=quic://feed.quorvalin.example:4433",
             "QUIC endpoint URL",
             "--api-key API_KEY",
             "API key for quorvalin-api authentication",
             "-h,--help",
             "-V,--version",
         }) {
      EXPECT_THAT(exit.out, HasSubstr(text));
    }
  }
}

TEST(ReadArgs, VersionPrintsNameAndVersion) {
  for (std::string_view flag : {"--version", "-V"}) {
    const auto outcome = read({flag});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().status, 0);
    EXPECT_EQ(outcome.error().out, "scanner-tui 0.9.251 (3c1d8a07)\n");
    EXPECT_EQ(outcome.error().err, "");
  }
}

TEST(ReadArgs, UsageErrorsGoToTheErrorStreamWithStatus2) {
  struct Case {
    std::vector<std::string_view> arguments;
    const char* message;
  };
  // A repeated option is refused even when its first value was empty. A plus sign needs a digit
  // after it, so + alone is reported as empty. As its own argument a value may not look like an
  // option: --api-key --url=x lacks a key. Bad UTF-8 is reported by a position counted from 1, so
  // the fourth text is Argument 4.
  const std::vector<Case> cases = {
      {{"--url", "a", "--url", "b"}, "--url"},
      {{"--api-key=", "--api-key=x"}, "--api-key"},
      {{"--url"}, "--url: 1 required URL missing"},
      {{"--api-key", "--url=x"}, "--api-key: 1 required API_KEY missing"},
      {{"--max-rows", "12abc"}, "invalid digit"},
      {{"--max-rows=-5"}, "invalid digit"},
      {{"--max-rows=0x10"}, "invalid digit"},
      {{"--max-rows= 5"}, "invalid digit"},
      {{"--max-rows=+"}, "empty"},
      {{"--max-rows="}, "empty"},
      {{"--max-rows=18446744073709551616"}, "too large"},
      {{"extra"}, "extra"},
      {{"--", "--url=x"}, "not expected"},
      {{"--bogus"}, "--bogus"},
      {{"--URL=x"}, "--URL=x"},
      {{"--url=\xff"}, "Argument 1 is not valid UTF-8"},
      {{"--protocol", "ws", "--api-key", "\xc3\x28"}, "Argument 4 is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const auto outcome = read(c.arguments);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().status, 2);
    EXPECT_EQ(outcome.error().out, "");
    EXPECT_THAT(outcome.error().err, HasSubstr(c.message));
    EXPECT_THAT(outcome.error().err, HasSubstr("--help"));
  }
}

// The arguments laid out as the kernel does, one block of NUL-ended texts,
// so the test reads what /proc/PID/cmdline shows.
class ArgumentBlock {
 public:
  explicit ArgumentBlock(const std::vector<std::string>& arguments) {
    for (const auto& argument : arguments) {
      // Pointers cannot be taken yet, because a growing vector may move its bytes; offsets stay
      // right. For the texts ab and c the offsets are 0 and 3 and the block is 5 bytes long.
      starts_.push_back(block_.size());
      block_.insert(block_.end(), argument.begin(), argument.end());
      block_.push_back('\0');
    }
    for (const auto start : starts_) {
      argv_.push_back(block_.data() + start);
    }
    // argv[argc] is null, as main receives it, which is why argc() counts starts_ and not argv_.
    argv_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(starts_.size()); }
  char** argv() { return argv_.data(); }
  std::string text() const { return {block_.begin(), block_.end()}; }

 private:
  std::vector<char> block_;
  std::vector<std::size_t> starts_;
  // These point into block_, so a copied ArgumentBlock would still point at the bytes of the one
  // it was copied from.
  std::vector<char*> argv_;
};

TEST(HideApiKey, TheArgumentTextNoLongerHoldsTheKey) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string kept;  // text that must survive unchanged
  };
  const std::vector<Case> cases = {
      {"own argument", {"scanner-tui", "--api-key", "s3cret-KEY"}, "--api-key"},
      {"after equals", {"scanner-tui", "--url=wss://h/p", "--api-key=s3cret-KEY"}, "wss://h/p"},
      {"among other options",
       {"scanner-tui", "--protocol", "quic", "--api-key", "s3cret-KEY", "--max-rows=5"},
       "--max-rows=5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArgumentBlock block(c.arguments);
    const auto args = parse_args(block.argc(), block.argv());
    ASSERT_TRUE(args);
    // Parsing comes first, because the key can no longer be read from the block once it is hidden.
    hide_api_key(block.argc(), block.argv());

    EXPECT_EQ(args->api_key, "s3cret-KEY");  // the settings keep their copy
    // Only the start of the key is searched for, so a wipe that left just that part behind would
    // show too.
    EXPECT_THAT(block.text(), Not(HasSubstr("s3cret")));
    EXPECT_THAT(block.text(), HasSubstr(c.kept));
    EXPECT_EQ(block.text().size(), ArgumentBlock(c.arguments).text().size());
  }
}

TEST(HideApiKey, LeavesOtherTextsAlone) {
  // The key is only ever an option's value: an operand after "--" or another
  // option's value stays as typed.
  ArgumentBlock block({"scanner-tui", "--url", "wss://h/?api_key=K", "--", "--api-key=K"});
  const std::string before = block.text();
  hide_api_key(block.argc(), block.argv());
  EXPECT_EQ(block.text(), before);
}

}  // namespace
}  // namespace scanner
