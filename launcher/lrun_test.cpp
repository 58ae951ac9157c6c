#include "launcher/lrun.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "config/option_parse.h"
#include "process/command_split.h"

namespace {

using Args = std::vector<std::string>;

std::string Join(const Args& args) {
  std::vector<const char*> argv{"launcher"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return JoinArguments(static_cast<int>(argv.size()), argv.data());
}

TEST(JoinArguments, QuotesWhatTheRuntimeWouldSplitAndEndsWithOneBlank) {
  struct Case {
    std::vector<const char*> args;
    const char* want;
  } cases[] = {
      {{}, ""},
      {{"-console"}, "-console "},
      {{"C:\\My Dir"}, "\"C:\\My Dir\" "},
      {{"-console", ""}, "-console \"\" "},
      {{nullptr}, "\"\" "},
      {{"a", "x y", "b"}, "a \"x y\" b "},
      {{" lead"}, "\" lead\" "},
      {{"tab\there"}, "\"tab\there\" "},
      {{"line\n", "\rcr", "v\vf\f"}, "\"line\n\" \"\rcr\" \"v\vf\f\" "},
      // Backslashes stay as they are unless a double quote follows them.
      {{"C:\\dir\\"}, "C:\\dir\\ "},
      {{"C:\\dir with space\\"}, "\"C:\\dir with space\\\\\" "},
      {{"say\"hi"}, "\"say\\\"hi\" "},
      {{"a\\\"b"}, "\"a\\\\\\\"b\" "},
      {{"\"q d\""}, "\"\\\"q d\\\"\" "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    std::vector<const char*> argv{"launcher"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(JoinArguments(static_cast<int>(argv.size()), argv.data()), c.want);
  }
}

// Every argument reaches the child exactly as given, whatever option the launcher cuts
// out of the joined text, wherever it stands.
TEST(JoinArguments, TheRuntimesSplittingGivesTheArgumentsBackWithOptionsCut) {
  // Blanks, tabs, quotes, runs of backslashes and the characters the cut trims (line
  // ends, vertical tab, form feed) in every position, empty arguments too.
  const char alphabet[] = {'a', 'b', ' ', '\t', '"', '\\', '\\', '-', '\r', '\n', '\v', '\f'};
  const char* const cut[] = {nullptr, "-console", "-nomessage", "-autorun", "-wait", "-NoConsole"};
  std::mt19937 rng(1305);
  for (int round = 0; round < 20000; ++round) {
    Args args(rng() % 5);
    for (std::string& a : args) {
      a.resize(rng() % 7);
      for (char& c : a) c = alphabet[rng() % sizeof alphabet];
    }
    Args given = args;
    const char* option = cut[rng() % (sizeof cut / sizeof cut[0])];
    if (option) given.insert(given.begin() + static_cast<long>(rng() % (args.size() + 1)), option);
    const std::string joined = Join(given);
    const std::string left = Options::Parse(joined).commandLine;
    SCOPED_TRACE(::testing::PrintToString(given) + " joined as " + ::testing::PrintToString(joined) +
                 ", left as " + ::testing::PrintToString(left));
    Args want = args;
    want.insert(want.begin(), "child");
    ASSERT_EQ(CommandSplit::Arguments("child " + left), want);
  }
}

TEST(JoinArguments, DoubleByteCharactersKeepTheirTrailBytes) {
  // 0x95 0x5C is one Shift-JIS character whose trail byte is "\": not doubled before a quote.
  const Mbcs::LeadTable sjis = Mbcs::ShiftJis();
  EXPECT_EQ(QuoteArgument("a \x95\x5C", sjis), "\"a \x95\x5C\"");
  EXPECT_EQ(QuoteArgument("a \x95\x5C", Mbcs::LeadTable{}), "\"a \x95\x5C\\\"");
}

// Options and their values are read from the joined text as they were before quotes and
// trailing backslashes were escaped.
TEST(JoinArguments, OptionValuesReadAsGiven) {
  struct Case {
    Args args;
    std::string tempLocation, cleanDir, javaOptions, rest;
  } cases[] = {
      {{"-templocation", "C:\\my temp", "-quiet", "app1"}, "C:\\my temp", "", "", " -quiet app1"},
      {{"app1", "-cleandir", "D:\\x", "-autorun"}, "", "D:\\x", "", "app1"},
      {{"-cleandir", "C:\\dir with space\\", "app"}, "", "C:\\dir with space\\", "", " app"},
      {{"-cleandir", "C:\\dir\\", "app"}, "", "C:\\dir\\", "", "app"},
      {{"-javaoptions", "-Xmx1g -Da=b", "x"}, "", "", "-Xmx1g -Da=b", "-javaoptions \"-Xmx1g -Da=b\" x "},
      {{"-templocation", "a\"b c", "x"}, "a\"b c", "", "", " x"},
      {{"-cleandir", "\"C:\\q d\""}, "", "C:\\q d", "", ""},
      {{"-templocation", "", "x"}, "", "", "", " x"},
  };
  for (const Case& c : cases) {
    const std::string joined = Join(c.args);
    SCOPED_TRACE(joined);
    const Options::Parsed p = Options::Parse(joined);
    EXPECT_EQ(p.tempLocation, c.tempLocation);
    EXPECT_EQ(p.cleanDir, c.cleanDir);
    EXPECT_EQ(p.javaOptions, c.javaOptions);
    EXPECT_EQ(p.commandLine, c.rest);
  }
}

}  // namespace
