/*
 * Runs KitCheck::ParseArguments on literal argument lists and compares the Invocation it returns
 * with the fields written beside them. One test walks a table whose rows hold a name, the
 * arguments and the expected result, so another form of an option needs just another row. The
 * second test covers host and platform, which the table does not compare. No state passes between
 * rows or tests: each call gets its own argument list.
 */
#include "kitcheck/options.h"

#include <gtest/gtest.h>

using KitCheck::Format;
using KitCheck::Invocation;
using Action = KitCheck::Invocation::Action;

namespace {

// Usage errors are compared by their full text, so rewording one in the parser means changing its
// row here. Rows for a check, help or version expect an empty problem.
TEST(KitcheckOptions, EachFormOfEachOption) {
  // The members from format on have defaults that match a bare launcher call, so a row stops at
  // the last field it cares about. Rows are filled by position: to set codePage, the 932 row must
  // first spell out kText, "info" and {}.
  const struct Case {
    const char* name;
    std::vector<std::string> args;
    Action action;
    std::string problem;  // the usage error's text, for kUsageError
    Format format = Format::kText;
    std::string severity = "info";
    // Compared in order: the row that gives uninstall-run,non-ascii and then series-gap,non-ascii
    // expects three codes in the order they first appear, with the repeated non-ascii kept once.
    std::vector<std::string> exclude = {};
    int codePage = 0;
    std::string launcher = "kit/setup_console";
    // What follows LAUNCHER, expected untouched even where it looks like one of kitcheck's
    // options: a "--json" after the launcher lands here and format stays kText.
    std::vector<std::string> childArgs = {};
  } cases[] = {
      {"a launcher alone", {"kit/setup_console"}, Action::kCheck, ""},
      {"its arguments stay as given, options among them",
       {"kit/setup_console", "--json", "-h", "a=b"}, Action::kCheck, "", Format::kText, "info", {}, 0,
       "kit/setup_console", {"--json", "-h", "a=b"}},
      {"-h", {"-h"}, Action::kHelp, ""},
      {"--help after other options", {"--json", "--help", "kit/setup_console"}, Action::kHelp, ""},
      {"-V", {"-V"}, Action::kVersion, ""},
      {"--version", {"--version"}, Action::kVersion, ""},
      {"--json", {"--json", "kit/setup_console"}, Action::kCheck, "", Format::kJson},
      {"--format value", {"--format", "sarif", "kit/setup_console"}, Action::kCheck, "", Format::kSarif},
      {"--format=value", {"--format=gcc", "kit/setup_console"}, Action::kCheck, "", Format::kGcc},
      {"the last format counts", {"--format=github", "--json", "kit/setup_console"}, Action::kCheck, "",
       Format::kJson},
      {"--severity=value", {"--severity=error", "kit/setup_console"}, Action::kCheck, "", Format::kText, "error"},
      {"--exclude, lists and repeats add up",
       {"--exclude", "uninstall-run,non-ascii", "--exclude=series-gap,non-ascii", "kit/setup_console"},
       Action::kCheck, "", Format::kText, "info", {"uninstall-run", "non-ascii", "series-gap"}},
      {"--codepage", {"--codepage", "932", "kit/setup_console"}, Action::kCheck, "", Format::kText, "info", {},
       932},
      {"--codepage=65001", {"--codepage=65001", "kit/setup_console"}, Action::kCheck, "", Format::kText, "info",
       {}, 65001},
      {"-- ends the options", {"--", "-h"}, Action::kCheck, "", Format::kText, "info", {}, 0, "-h"},
      {"a value may start with -", {"--host", "posix", "--", "--x"}, Action::kCheck, "", Format::kText, "info", {},
       0, "--x"},

      {"nothing", {}, Action::kUsageError, "LAUNCHER is missing"},
      {"options alone", {"--json"}, Action::kUsageError, "LAUNCHER is missing"},
      {"an empty launcher", {""}, Action::kUsageError, "LAUNCHER is empty"},
      {"a value missing", {"--platform"}, Action::kUsageError, "--platform needs a value"},
      {"an empty value", {"--format=", "x"}, Action::kUsageError,
       "--format takes text, json, gcc, github or sarif, not "},
      {"an unknown format", {"--format", "checkstyle", "x"}, Action::kUsageError,
       "--format takes text, json, gcc, github or sarif, not checkstyle"},
      {"an unknown host", {"--host=mac", "x"}, Action::kUsageError, "--host takes windows or posix, not mac"},
      {"an unknown platform", {"--platform", "x64", "x"}, Action::kUsageError, "--platform takes wx6 or win, not x64"},
      {"an unknown severity", {"--severity", "style", "x"}, Action::kUsageError,
       "--severity takes error, warning or info, not style"},
      {"an unknown code", {"--exclude", "uninstall-run,unistall-run", "x"}, Action::kUsageError,
       "--exclude: no finding has the code unistall-run"},
      {"an empty code", {"--exclude=uninstall-run,", "x"}, Action::kUsageError,
       "--exclude takes codes separated by commas, not \"uninstall-run,\""},
      {"a code page no Windows has", {"--codepage", "437", "x"}, Action::kUsageError,
       "--codepage takes an ANSI code page (874, 932, 936, 949, 950, 1250 to 1258, 65001), not 437"},
      {"a code page that is no number", {"--codepage=cp1252", "x"}, Action::kUsageError,
       "--codepage takes an ANSI code page (874, 932, 936, 949, 950, 1250 to 1258, 65001), not cp1252"},
      {"a value for an option that takes none", {"--json=1", "x"}, Action::kUsageError, "--json takes no value"},
      {"--help=x", {"--help=x"}, Action::kUsageError, "--help takes no value"},
      {"an unknown long option", {"--frobnicate", "x"}, Action::kUsageError, "unknown option --frobnicate"},
      {"an unknown long option with a value", {"--frobnicate=1", "x"}, Action::kUsageError,
       "unknown option --frobnicate"},
      {"an unknown short option", {"-x", "x"}, Action::kUsageError, "unknown option -x"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since all rows share the expectations below.
    SCOPED_TRACE(c.name);
    const Invocation inv = KitCheck::ParseArguments(c.args);
    EXPECT_EQ(inv.action, c.action);
    EXPECT_EQ(inv.problem, c.problem);
    // The fields below are checked for a check alone. The row "--json --help" expects kHelp and
    // leaves format at its default, so comparing further would pin down values that the row does
    // not state.
    if (c.action != Action::kCheck) continue;
    EXPECT_EQ(inv.format, c.format);
    EXPECT_EQ(inv.request.severity, c.severity);
    EXPECT_EQ(inv.request.exclude, c.exclude);
    EXPECT_EQ(inv.request.codePage, c.codePage);
    EXPECT_EQ(inv.request.launcher, c.launcher);
    EXPECT_EQ(inv.request.args, c.childArgs);
  }
}

// Host is given once as "--host=windows" and once as two arguments, which covers both spellings
// and both accepted values.
TEST(KitcheckOptions, HostAndPlatform) {
  const Invocation inv = KitCheck::ParseArguments({"--host=windows", "--platform", "win", "x"});
  // Ends the test if parsing failed, as the request's fields would then say nothing about host and
  // platform.
  ASSERT_EQ(inv.action, Action::kCheck);
  EXPECT_EQ(inv.request.host, HostRules::Os::kWindows);
  EXPECT_EQ(inv.request.platform, "win");
  EXPECT_EQ(KitCheck::ParseArguments({"--host", "posix", "x"}).request.host, HostRules::Os::kPosix);
}

}  // namespace
