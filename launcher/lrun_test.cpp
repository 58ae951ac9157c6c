#include "launcher/lrun.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "config/option_parse.h"
#include "env/host_rules.h"
#include "env/random_source.h"
#include "process/command_split.h"

namespace {

using Args = std::vector<std::string>;

// The first entry stands for the program, which JoinArguments skips. The pointers borrow from
// args, which lives through the call.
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
    // Built here and not through Join, because one row holds a null pointer, which a std::string
    // cannot be made from.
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
  // The fixed seed gives the same sequence in each run, so a failing round can be repeated.
  std::mt19937 rng(1305);
  for (int round = 0; round < 20000; ++round) {
    // Zero to four arguments of zero to six characters each. The only letters are a and b, so no
    // generated argument can spell one of the options in cut; the backslash is listed twice to
    // make runs of them likelier.
    Args args(rng() % 5);
    for (std::string& a : args) {
      a.resize(rng() % 7);
      for (char& c : a) c = alphabet[rng() % sizeof alphabet];
    }
    Args given = args;
    const char* option = cut[rng() % (sizeof cut / sizeof cut[0])];
    // The position may equal the number of arguments, which puts the option last; the cut then
    // trims the end of the text instead of its start or middle.
    if (option) given.insert(given.begin() + static_cast<long>(rng() % (args.size() + 1)), option);
    const std::string joined = Join(given);
    const std::string left = Options::Parse(joined).commandLine;
    SCOPED_TRACE(::testing::PrintToString(given) + " joined as " + ::testing::PrintToString(joined) +
                 ", left as " + ::testing::PrintToString(left));
    Args want = args;
    // A program name goes in front, as it does in a child's command line. A blank that the cut
    // leaves at the start of the text then only widens the gap after "child".
    want.insert(want.begin(), "child");
    ASSERT_EQ(CommandSplit::Arguments("child " + left), want);
  }
}

TEST(JoinArguments, DoubleByteCharactersKeepTheirTrailBytes) {
  // 0x95 0x5C is one Shift-JIS character whose trail byte is "\": not doubled before a quote.
  const Mbcs::LeadTable sjis = Mbcs::ShiftJis();
  // The pair ends the argument, so a trail byte counted as a backslash would be doubled before the
  // closing quote.
  EXPECT_EQ(QuoteArgument("a \x95\x5C", sjis), "\"a \x95\x5C\"");
  // With no lead bytes known, 0x5C is an ordinary trailing backslash and must be doubled.
  EXPECT_EQ(QuoteArgument("a \x95\x5C", Mbcs::LeadTable{}), "\"a \x95\x5C\\\"");
}

// Options and their values are read from the joined text as they were before quotes and
// trailing backslashes were escaped.
TEST(JoinArguments, OptionValuesReadAsGiven) {
  // The rest column shows the traces of a cut. Behind a quoted value the blank stays, as in "
  // app", while behind an unquoted one it goes, as in "app". The blank at the end of the joined
  // text is trimmed by a cut, but -javaoptions is only read and stays in the text, so that row
  // keeps its final blank.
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

// A stand-in for the conversion to code page 1252: "Ł" (U+0141) and the full-width
// backslash and quote (U+FF3C, U+FF02) have no form there and become '?'; "ó" becomes 0xF3.
Host::AnsiText To1252(const std::string& utf8) {
  // Nothing below sets exact to true, so the rows that expect an exact result rely on AnsiText
  // starting that way.
  Host::AnsiText out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.text += utf8[i++];
    } else if (utf8.compare(i, 2, "\xC3\xB3") == 0) {
      out.text += '\xF3';
      i += 2;
    } else {
      // The lead byte gives the length of the UTF-8 character, so the whole of it is skipped and
      // yields one '?', not one for each byte.
      const std::size_t width = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      out.text += '?';
      out.exact = false;
      i += width;
    }
  }
  return out;
}

TEST(ProcessArguments, SplitTheSystemsTextAndMarkWhatTheCodePageLacks) {
  const std::string L = "\xC5\x81";           // Ł
  const std::string wideQuote = "\xEF\xBC\x82";  // full-width double quote
  // Each wanted pair is the converted text and whether it is exact. Literals such as "\xF3" "d"
  // are split because d is a hexadecimal digit and would be read as part of the escape. The
  // program name is dropped before conversion, so a character lacking in it marks no argument.
  struct Case {
    std::string line;
    std::vector<std::pair<std::string, bool>> want;
  } cases[] = {
      {"launcher.exe", {}},
      {"\"C:\\Program Files\\kit\\setup.exe\" a \"b c\"", {{"a", true}, {"b c", true}}},
      {"\"C:\\" + L + "\\setup.exe\" x", {{"x", true}}},
      {"setup.exe \"C:\\" + L + "\xC3\xB3" "d\" -cleandir D:\\x", {{"C:\\?\xF3" "d", false}, {"-cleandir", true}, {"D:\\x", true}}},
      // A full-width quote is no quote: it neither opens quoting nor ends the argument.
      {"setup.exe a" + wideQuote + " b", {{"a?", false}, {"b", true}}},
      {"setup.exe \"a\\\"b\" \"\"", {{"a\"b", true}, {"", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const LauncherArguments got = ArgumentsFromCommandLine(c.line, To1252);
    // Stops here on a wrong count, as the loop indexes want by the positions of got.
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.want[i].first);
      EXPECT_EQ(got[i].exact, c.want[i].second);
    }
  }
}

TEST(ArgumentLoss, TellsWhetherTheChildOrTheCleanUpFolderGetsAChangedText) {
  // A loss counts by where the text ends up. The value of -applogloc stays in the remaining text
  // and so reaches the child; the value of -templocation is cut out and is not one of the two
  // things compared, so neither flag is set. An inexact "-nomessage?" is no option and is left for
  // the child.
  struct Case {
    const char* name;
    LauncherArguments args;
    bool child, cleanDir;
  } cases[] = {
      {"all exact", {{"-cleandir", true}, {"C:\\x?y", true}, {"a?", true}}, false, false},
      {"a child argument", {{"-cleandir", true}, {"C:\\x", true}, {"?od?", false}}, true, false},
      {"the clean-up folder", {{"-cleandir", true}, {"C:\\?\xF3" "d?", false}, {"app", true}}, false, true},
      {"a quoted clean-up folder", {{"-cleandir", true}, {"C:\\my ?", false}}, false, true},
      {"a launcher option's value left for the child", {{"-applogloc", true}, {"C:\\?.log", false}}, true, false},
      {"the temporary folder alone", {{"-templocation", true}, {"C:\\?", false}, {"x", true}}, false, false},
      {"an inexact option name", {{"-nomessage?", false}}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ArgumentLoss loss = FindArgumentLoss(c.args);
    EXPECT_EQ(loss.child, c.child);
    EXPECT_EQ(loss.cleanDir, c.cleanDir);
  }
}

// The result is compared by address: it points to one of the two arguments passed in, so it is
// valid only as long as they are.
TEST(ExactPathForm, LongFormWhenExactElseAnExactShortFormElseNone) {
  const Host::AnsiText longExact{"C:\\kit\\setup.exe", true};
  const Host::AnsiText longLossy{"C:\\?\xF3" "d?\\setup.exe", false};
  const Host::AnsiText shortExact{"C:\\ODZ~1\\setup.exe", true};
  const Host::AnsiText shortLossy{"C:\\?\xF3" "d?\\setup.exe", false};
  EXPECT_EQ(Host::ExactPathForm(longExact, &shortExact), &longExact);
  EXPECT_EQ(Host::ExactPathForm(longLossy, &shortExact), &shortExact);
  EXPECT_EQ(Host::ExactPathForm(longLossy, &shortLossy), nullptr);
  EXPECT_EQ(Host::ExactPathForm(longLossy, nullptr), nullptr) << "no short form (8.3 names off)";
  const Host::AnsiText emptyShort{"", true};
  // An empty short form counts as none, even though it is marked exact.
  EXPECT_EQ(Host::ExactPathForm(longLossy, &emptyShort), nullptr);
}

TEST(UninstallFolder, ANewFolderUnderTheParentPassingOverTakenNames) {
  const std::string sep(1, HostRules::Sep());
  struct Case {
    const char* name;
    std::vector<int> answers;  // CreatePrivateFolder's answer for each name tried
    std::string want;          // the folder's number, empty for none
    std::size_t tried;
    int error;
    bool drawFails = false;
  } cases[] = {
      // All 64 bits of the draw, leading zeros kept: 2^64 names, where 15 bits gave 32,768
      // that anyone could make beforehand.
      {"first name free", {Host::kFolderCreated}, "00a1b2c3d4e5f607", 1, Host::kFolderCreated},
      {"a folder or link there", {Host::kFolderAlreadyExists, Host::kFolderCreated}, "00a1b2c3d4e5f608", 2,
       Host::kFolderCreated},
      {"a file there", {Host::kFolderFileExists, Host::kFolderCreated}, "00a1b2c3d4e5f608", 2, Host::kFolderCreated},
      {"access denied", {5}, "", 1, 5},
      {"every name taken", std::vector<int>(kUninstallFolderTries, Host::kFolderAlreadyExists), "",
       kUninstallFolderTries, Host::kFolderAlreadyExists},
      {"no random number", {}, "", 0, Host::kFolderBadPath, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t next = 0x00a1b2c3d4e5f607ull;
    std::vector<std::string> tried;
    int error = 0;
    const std::string dir = MakeUninstallFolder(
        "T" + sep, "setup_console",
        [&](std::uint64_t* bits) {
          *bits = next++;
          return !c.drawFails;
        },
        [&](const std::string& path) {
          tried.push_back(path);
          return tried.size() <= c.answers.size() ? c.answers[tried.size() - 1] : Host::kFolderCreated;
        },
        &error);
    EXPECT_EQ(dir, c.want.empty() ? "" : "T" + sep + "setup_console_uninstall_" + c.want);
    EXPECT_EQ(tried.size(), c.tried);
    EXPECT_EQ(error, c.error);
  }
  int error = 0;
  EXPECT_EQ(MakeUninstallFolder(
                "", "a", [](std::uint64_t* bits) { return *bits = 1, true; }, [](const std::string&) { return 0; },
                &error),
            "")
      << "no parent: nothing is made";
  EXPECT_EQ(Host::Hex64(0), "0000000000000000");
  EXPECT_EQ(Host::Hex64(~0ull), "ffffffffffffffff");
}

}  // namespace
