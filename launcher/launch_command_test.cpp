/*
 * Each assembly case writes a properties file into a fresh folder, sets the launcher's own path,
 * parses the arguments and hands the result to BuildLaunchCommand; the plan and the log are then
 * compared with literal expectations. The Build helper does this for two of the tests: one for
 * plans that may start a child, one mostly for plans that stop. The remaining test calls
 * NothingToRun directly on key values, with no file or log. The order inside Build matters,
 * because parsing the options redirects the log that the tests read.
 */
#include "launcher/launch_command.h"

#include <gtest/gtest.h>

#include "config/data_control.h"
#include "env/env_calls.h"
#include "launcher/lrun.h"
#include "log/logger.h"
#include "tests/test_support.h"

using testing_support::LogCapture;
using testing_support::TempDir;

namespace {

// Filled by position, so a new field belongs at the end or every row shifts. An empty entries list
// means the log is not checked for that row, not that nothing may be logged.
struct Case {
  const char* name;
  const char* ini;        // the properties file
  const char* args;       // the joined launcher arguments
  const char* program;    // the launcher's file name
  int mode;
  std::string want;       // "/" in configured paths is written as the host converts it
  unsigned char show;
  std::vector<std::string> entries;  // when not empty: every entry written, in order
};

// Expected paths go through the same conversion as configured ones, so the rows hold on hosts with
// either separator.
std::string Host(const std::string& path) { return EnvCalls::ToHostSeparators(path); }

// The program ends with javaw.exe, so a console-mode run of it expects java.exe in the command
// line and a show of 1. The two numbered JavaArgs members join into "-Xmx512m -jar setup.jar ",
// each followed by one blank.
const char* const kExample =
    "[win]\nlaunchercmd=C:/jre/bin/javaw.exe\nJavaArgs_1=-Xmx512m\nJavaArgs_2=-jar setup.jar\n";

// Runs the steps that come before a launch, then the assembly itself. The caller owns the folder
// and the log capture, which must outlive the call; rest receives the command text still held by
// the options after the assembly.
LaunchPlan Build(const Case& c, const TempDir& dir, LogCapture& log, std::string* rest) {
  const std::string ini = dir / "setup.ini";
  testing_support::WriteFile(ini, c.ini);
  // The launcher's file name is an input of the assembly: plover.exe and KESTREL.EXE get the
  // -javaoptions value inserted, setup.exe does not.
  EnvCalls::SetModulePath(dir / c.program);
  DataControl options(c.args);
  Logger::LogFile = log.file();  // the parse pointed it elsewhere
  EXPECT_TRUE(options.GetProperties(ini));
  LaunchPlan plan = BuildLaunchCommand("win", ini, c.mode, options);
  *rest = options.GetCommandLine();
  options.ClearProperties();
  return plan;
}

// The rows pin the blanks as well as the words. An empty launcherargs is read as one blank, so the
// text after "j" has three: the one after the program, the value itself and the one that follows
// it. Inserted -javaoptions leave two blanks before -jar or -cp, and the option also stays in the
// remaining text, so its value appears twice.
TEST(LaunchCommand, AssemblesFromKeysOptionsAndRemainingText) {
  const std::string java = Host("C:/jre/bin/java.exe");
  // Some rows rest on what is absent. JavaArgs_2 without JavaArgs_1 contributes nothing, keys
  // under [default] serve a lookup for "win", and <a> stays as written when only A is defined.
  const Case cases[] = {
      {"the example", kExample, "-console ", "setup_console.exe", LAUNCHER_MODE_CONSOLE,
       "\"" + java + "\" -Xmx512m -jar setup.jar ", 1,
       {"INFO: launch command==", "INFO: Launcher::Run::start::launchercmd=" + java,
        "INFO: Launcher::Run::start::javaargs=-Xmx512m -jar setup.jar "}},
      {"plover.exe gets -javaoptions in front of -jar", kExample, "-javaoptions -Dx=1 ", "plover.exe",
       LAUNCHER_MODE_CONSOLE, "\"" + java + "\" -Xmx512m -Dx=1  -jar setup.jar -javaoptions -Dx=1 ", 1,
       {"INFO: launch command==", "INFO: Launcher::Run::start::launchercmd=" + java,
        "INFO: Launcher::Run::start::javaargs=-Xmx512m -jar setup.jar ",
        "INFO: Launcher::Run::start::javaoptions=-Dx=1"}},
      {"-cp when there is no -jar", "[win]\nlaunchercmd=j\nlauncherargs=-cp x.jar Main\n", "-javaoptions -Da ",
       "KESTREL.EXE", LAUNCHER_MODE_CONSOLE, "\"j\" -Da  -cp x.jar Main -javaoptions -Da ", 0, {}},
      {"never from the remaining text", "[win]\nlaunchercmd=java\n", "-javaoptions -Dx=1 -jar app.jar ",
       "plover.exe", LAUNCHER_MODE_CONSOLE, "\"java\" -javaoptions -Dx=1 -jar app.jar ", 0,
       {"INFO: Launcher::Run::start::launchercmd=java", "INFO: Launcher::Run::start::javaoptions=-Dx=1"}},
      {"other launchers get no insertion", kExample, "-javaoptions -Dx=1 ", "setup.exe", LAUNCHER_MODE_CONSOLE,
       "\"" + java + "\" -Xmx512m -jar setup.jar -javaoptions -Dx=1 ", 1, {}},
      {"windowed mode keeps javaw.exe", "[win]\nlaunchercmd=..\\bin\\JAVAW.EXE\n", "", "setup.exe",
       LAUNCHER_MODE_WINDOWED, "\"..\\bin\\JAVAW.EXE\" ", 1, {}},
      {"console mode shortens any letter case", "[win]\nlaunchercmd=..\\bin\\JAVAW.EXE\n", "", "setup.exe",
       LAUNCHER_MODE_CONSOLE, "\"..\\bin\\java.exe\" ", 1, {}},
      {"javaw.exe in the middle", "[win]\nlaunchercmd=javaw.exe -x\n", "", "setup.exe", LAUNCHER_MODE_CONSOLE,
       "\"javaw.exe -x\" ", 0, {}},
      {"no launcher command", "[win]\nMainClass=a.Main\n", "", "setup.exe", LAUNCHER_MODE_CONSOLE, "a.Main ", 0,
       {"INFO: Launcher::Run::start::launchercmd=", "INFO: Launcher::Run::start::mainclass=a.Main"}},
      {"launcherargs replaces the four keys",
       "[win]\nlaunchercmd=j\nlauncherargs=-jar x.jar\nJavaArgs_1=-X\nClasspath=a\nMainClass=M\nAddtlArgs_1=z\n",
       "", "setup.exe", LAUNCHER_MODE_CONSOLE, "\"j\" -jar x.jar ", 0,
       {"INFO: Launcher::Run::start::launchercmd=j", "INFO: Launcher::Run::start::launcherargs=-jar x.jar"}},
      {"every key in order",
       "[default]\nlaunchercmd=bin/j\nJavaArgs_1=-X\nClasspath=lib/a.jar\nMainClass=M\nAddtlArgs_1=z\nAddtlArgs_2=w\n",
       "tail ", "setup.exe", LAUNCHER_MODE_CONSOLE, "\"" + Host("bin/j") + "\" -X " + Host("lib/a.jar") + " M z w tail ",
       0,
       {"INFO: Launcher::Run::start::launchercmd=" + Host("bin/j"), "INFO: Launcher::Run::start::javaargs=-X ",
        "INFO: Launcher::Run::start::classpath=" + Host("lib/a.jar"), "INFO: Launcher::Run::start::mainclass=M",
        "INFO: Launcher::Run::start::addtlargs=z w "}},
      {"a series stops at its first empty member", "[win]\nlaunchercmd=j\nJavaArgs_2=-X\n", "", "setup.exe",
       LAUNCHER_MODE_CONSOLE, "\"j\" ", 0, {"INFO: Launcher::Run::start::launchercmd=j"}},
      {"an empty value counts as set", "[win]\nlaunchercmd=j\nlauncherargs=\n", "", "setup.exe",
       LAUNCHER_MODE_CONSOLE, "\"j\"   ", 0, {}},
      {"an override is cut and used", kExample, "-launchercmd C:\\j\\bin\\javaw.exe -x ", "setup.exe",
       LAUNCHER_MODE_CONSOLE, "\"C:\\j\\bin\\java.exe\" -Xmx512m -jar setup.jar -x", 1, {}},
      {"placeholders everywhere", "[properties]\nA=1\n[win]\nlauncherargs=<A>\n", "<A> <a> <> ", "setup.exe",
       LAUNCHER_MODE_CONSOLE, "1 1 <a> <> ", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Folder and log are made anew for each row, so no row sees another's properties file or
    // entries.
    TempDir dir;
    LogCapture log;
    std::string rest;
    const LaunchPlan plan = Build(c, dir, log, &rest);
    EXPECT_EQ(plan.commandLine, c.want);
    EXPECT_EQ(plan.show, c.show);
    if (!c.entries.empty()) {
      EXPECT_EQ(log.Entries(), c.entries);
    }
  }
}

// A blank-only value counts as empty, since that is how a key present without a value is read; a
// single key with other text is enough to have something to run.
TEST(LaunchCommand, NothingToRunWhenEveryKeyIsEmptyOrBlank) {
  // Hides the file's Case inside this test. The braces of keys follow the field order of
  // LaunchKeys: launcher, launcherArgs, javaArgs, classPath, mainClass, addtlArgs.
  struct Case {
    LaunchKeys keys;
    bool nothing;
  } cases[] = {
      {{"", "", "", "", "", ""}, true},
      {{" ", " ", "  ", " ", " ", "  "}, true},  // keys present with empty values
      {{"", "prog -x", "", "", "", ""}, false},  // launcherargs alone names the program
      {{"java", "", "", "", "", ""}, false},
      {{"", "", "", "", "a.Main", ""}, false},
      {{"", "", "-Xmx1m ", "", "", ""}, false},
      {{"", "", "", "", "", "z "}, false},
  };
  for (const Case& c : cases) {
    // Only three of the six keys are traced, so the rows that set just javaArgs or addtlArgs both
    // show as "||", as does the row with all keys empty.
    SCOPED_TRACE(c.keys.launcher + "|" + c.keys.launcherArgs + "|" + c.keys.mainClass);
    EXPECT_EQ(NothingToRun(c.keys), c.nothing);
  }
}

TEST(LaunchCommand, StopsBeforeAnythingStarts) {
  // Twenty-two doubling properties: "<a>" would grow to 3 * 2^22 bytes; the pass of "s"
  // would take it past 1 MiB.
  std::string runaway = "[properties]\n";
  // Property v refers to <w>, which is not defined and stays as three bytes. Each pass doubles the
  // text: after "r" it holds 3 * 2^18 = 786432 bytes, and "s" would make it 1572864, past 1048576.
  for (char c = 'a'; c <= 'v'; ++c) runaway += std::string(1, c) + "=<" + char(c + 1) + "><" + char(c + 1) + ">\n";
  // The real path differs for each row's folder, so the expected text carries "<ini>" and the
  // logged entries are rewritten to match.
  const std::string nothing = "ERROR: Launcher::Run::start::launchercmd=" + NothingToRunText("win", "<ini>");
  const std::string tooLong = "ERROR: DataControl::ExpandProperties=" + ExpansionLimitText("s");
  // Here lastEntries is the tail of the log, not all of it. The rows also fix when expansion
  // happens: a runaway in the remaining text stops after launchercmd was logged, while a runaway
  // JavaArgs_1 is harmless when launcherargs is set, because it is not looked up.
  struct StopCase {
    const char* name;
    std::string ini;
    const char* args;
    LaunchStop stop;
    std::string want;
    std::vector<std::string> lastEntries;
  } cases[] = {
      {"an empty file", "", "cmd /c echo X ", LaunchStop::NothingToRun, "",
       {"INFO: Launcher::Run::start::launchercmd=", nothing}},
      {"keys present with empty values", "[win]\nlaunchercmd=\nMainClass=\n", "cmd ", LaunchStop::NothingToRun, "",
       {nothing}},
      {"launcherargs alone", "[default]\nlauncherargs=prog -x\n", "tail ", LaunchStop::None, "prog -x tail ",
       {"INFO: Launcher::Run::start::launcherargs=prog -x"}},
      {"a launcher command given on the command line", "", "-launchercmd prog tail ", LaunchStop::None,
       "\"prog\" tail", {"INFO: Launcher::Run::start::launchercmd=prog"}},
      {"a runaway launch key", runaway + "[win]\nlaunchercmd=<a>\n", "", LaunchStop::ExpansionLimit, "", {tooLong}},
      {"a runaway in the remaining text", runaway + "[win]\nlaunchercmd=j\n", "<a> ", LaunchStop::ExpansionLimit,
       "", {"INFO: Launcher::Run::start::launchercmd=j", tooLong}},
      {"a runaway key that is not used", runaway + "[win]\nlauncherargs=x\nJavaArgs_1=<a>\n", "",
       LaunchStop::None, "x ", {"INFO: Launcher::Run::start::launcherargs=x"}},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    LogCapture log;
    std::string rest;
    // Build reads neither want nor show, so they are placeholders here. The pointer from c.ini
    // stays valid because the row outlives this object.
    const Case build{c.name, c.ini.c_str(), c.args, "setup.exe", LAUNCHER_MODE_CONSOLE, "", 0, {}};
    const LaunchPlan plan = Build(build, dir, log, &rest);
    EXPECT_EQ(plan.stop, c.stop);
    EXPECT_EQ(plan.commandLine, c.want);
    std::vector<std::string> entries = log.Entries();
    for (std::string& e : entries) e = Mbcs::ReplaceAll(e, dir / "setup.ini", "<ini>");
    // Must stop the test when the log is too short: the next line steps back from end() and would
    // otherwise leave the vector.
    ASSERT_GE(entries.size(), c.lastEntries.size());
    EXPECT_EQ(std::vector<std::string>(entries.end() - c.lastEntries.size(), entries.end()), c.lastEntries);
    if (c.stop != LaunchStop::None) {
      // Undoes the path replacement, as stopText holds the real path. The part of the entry up to
      // its first "=" is the level and source, which the plan does not carry, so it is put in
      // front of stopText before comparing.
      EXPECT_EQ(Mbcs::ReplaceAll(entries.back(), "<ini>", dir / "setup.ini"),
                entries.back().substr(0, entries.back().find('=') + 1) + plan.stopText)
          << "the plan carries the text that was logged";
    }
  }
}

}  // namespace
