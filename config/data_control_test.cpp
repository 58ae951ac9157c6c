#include "config/data_control.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "env/host_env.h"
#include "tests/support/config_test_fixture.h"

using testing_support::ReadFile;

namespace {

using OptionParse = ConfigTest;

// Path pieces joined with the host's separator.
std::string Join(const std::string& a, const std::string& b) { return a + Host::kSep + b; }

// One command string and what the parse makes of it. Members left out of a row keep the
// defaults: console, cleanup, no autorun, no message flag, nothing in cleanDir and
// javaOptions.
struct ParseCase {
  ParseCase(std::string command_, std::string commandLine_, bool console_ = true, bool cleanup_ = true,
            bool autorun_ = false, bool noMessage_ = false, std::string cleanDir_ = "",
            std::string javaOptions_ = "")
      : command(std::move(command_)), commandLine(std::move(commandLine_)), console(console_), cleanup(cleanup_),
        autorun(autorun_), noMessage(noMessage_), cleanDir(std::move(cleanDir_)),
        javaOptions(std::move(javaOptions_)) {}
  std::string command;
  std::string commandLine;
  bool console, cleanup, autorun, noMessage;
  std::string cleanDir;
  std::string javaOptions;
};

TEST_F(OptionParse, OptionsFoundCutAndLeft) {
  const ParseCase cases[] = {
      {"", ""},
      {"-NoConsole ", "", false},
      {"-console ", ""},
      {"-nomessage app ", "app", true, true, false, true},
      {"-autorun -nocleanup ", "", true, false, true},
      // Options only as arguments of their own: never inside a longer word, another value
      // or a quoted argument, nor cut out of them.
      {"-waitforever ", "-waitforever "},
      {"-javaoptions -Dx=-wait ", "-javaoptions -Dx=-wait ", true, true, false, false, "", "-Dx=-wait"},
      {"-cleandirC:\\x ", "-cleandirC:\\x "},
      {"C:\\Acme-NoConsole\\x foo-console ", "C:\\Acme-NoConsole\\x foo-console "},
      {"-applogloc /dir/app-console.log ", "-applogloc /dir/app-console.log "},
      {"\"a -nomessage b\" \"x\"\" -autorun\" ", "\"a -nomessage b\" \"x\"\" -autorun\" "},
      {"\"a\\\" -autorun ", "\"a\\\" -autorun "},
      {"x\t-NoConsole\ty ", "x\t\ty", false},
      // "-autorun" becomes the value of "-cleandir" and goes with it.
      {"-cleandir -autorun ", "", true, true, false, false, "-autorun"},
      {"app1 -cleandir D:\\x -autorun ", "app1", true, true, true, false, "D:\\x"},
      {"app1 -jrehome ", "app1"},
      {"-jrehome C:\\jre app ", "app"},
      // Only the first of a repeated option is cut.
      {"-nocleanup x -nocleanup ", "x -nocleanup", true, false},
      // A value without its closing quote runs to the end of the text.
      {"-cleandir \"C:\\no close app ", "", true, true, false, false, "C:\\no close app"},
      {"app -cleandir \"C:\\my dir\" -quiet ", "app  -quiet", true, true, false, false, "C:\\my dir"},
      // Left in place for the launched application, with their values.
      {"-javaoptions \"-Xmx1g -Da=b\" -datalocation D -quiet ", "-javaoptions \"-Xmx1g -Da=b\" -datalocation D -quiet ",
       true, true, false, false, "", "-Xmx1g -Da=b"},
      {"-log x -startuplocation y ", "-log x -startuplocation y "},
      // A value cut after a quoted one at the start: read where it stands after the trim.
      {"-templocation \"T\" -cleandir D:\\x app ", "app", true, true, false, false, "D:\\x"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.command);
    DataControl d(c.command);
    EXPECT_EQ(d.GetCommandLine(), c.commandLine);
    EXPECT_EQ(d.IsConsole(), c.console);
    EXPECT_EQ(d.IsCleanup(), c.cleanup);
    EXPECT_EQ(d.autorun, c.autorun);
    EXPECT_EQ(NoMessage, c.noMessage);
    EXPECT_EQ(d.GetCleanDir(), c.cleanDir);
    EXPECT_EQ(d.GetJavaOptions(), c.javaOptions);
    EXPECT_TRUE(d.Properties().empty());
  }
}

TEST_F(OptionParse, LocationsAndLogFileDefaults) {
  DataControl d("");
  EXPECT_EQ(d.GetTempLocation(), temp_);
  EXPECT_EQ(d.GetDataLocation(), EnvCalls::GetUserDataDir());
  EXPECT_EQ(d.GetProgramName(), "setup_console.exe");
  const std::string prefix = d.GetDataLocation() + Host::kSep + "setup_console_";
  EXPECT_EQ(Logger::LogFile.compare(0, prefix.size(), prefix), 0) << Logger::LogFile;
  EXPECT_EQ(Logger::LogFile.substr(Logger::LogFile.size() - 4), ".log");
}

TEST_F(OptionParse, GivenLocations) {
  const std::string temp = Join(dir_ / "new", "my temp");
  const std::string data = dir_ / "data here";
  DataControl d("-templocation \"" + temp + "\" -quiet -datalocation \"" + data + "\" app1 ");
  EXPECT_EQ(d.GetTempLocation(), temp);
  EXPECT_TRUE(std::filesystem::is_directory(temp)) << "the temporary folder is created with its parent";
  EXPECT_EQ(d.GetDataLocation(), data);
  EXPECT_FALSE(std::filesystem::exists(data)) << "a given data location is not created";
  EXPECT_EQ(d.GetCommandLine(), " -quiet -datalocation \"" + data + "\" app1");
  EXPECT_EQ(Logger::LogFile.compare(0, data.size() + 1, data + Host::kSep), 0) << Logger::LogFile;
}

TEST_F(OptionParse, LogFileFromApplogloc) {
  const std::string log = dir_ / "run.log";
  DataControl d("-applogloc \"" + log + "\" app ");
  EXPECT_EQ(Logger::LogFile, log);
  EXPECT_EQ(d.GetCommandLine(), "-applogloc \"" + log + "\" app ");
}

// A relative log path is fixed against the start directory once, so that the entries of
// a run that later changes directory all reach one file, header included.
TEST_F(OptionParse, RelativeApplogLocStaysWithTheStartDirectory) {
  namespace fs = std::filesystem;
  fs::create_directories(dir_ / "start");
  fs::create_directories(dir_ / "elsewhere");
  {
    CurrentDirScope start(dir_ / "start");
    const std::string startDir = Host::CurrentDir().text;
    DataControl d("-applogloc logs.txt app ");
    EXPECT_EQ(Logger::LogFile, startDir + Host::kSep + "logs.txt");
    EXPECT_EQ(d.GetCommandLine(), "-applogloc logs.txt app ");
    CurrentDirScope elsewhere(dir_ / "elsewhere");
    Logger::Open("Launcher");
    Logger::Info("LRun::start::param", "x");
  }
  const std::string text = ReadFile(Join(dir_ / "start", "logs.txt"));
  EXPECT_NE(text.find("Launcher started.... "), std::string::npos) << text;
  EXPECT_NE(text.find("INFO: LRun::start::param=x"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(Join(dir_ / "elsewhere", "logs.txt")));
}

TEST_F(OptionParse, FindOptionAndGetOptionValueDirectly) {
  DataControl d("app -Foo  bar -x ");
  EXPECT_EQ(d.FindOption("-Foo", false), -1) << "the option text is taken as written";
  EXPECT_EQ(d.FindOption("-foo", false), 4);
  EXPECT_EQ(d.GetOptionValue("-foo", false), "bar");
  EXPECT_EQ(d.GetCommandLine(), "app -Foo  bar -x ");
  EXPECT_EQ(d.GetOptionValue("-foo", true), "bar");
  EXPECT_EQ(d.GetCommandLine(), "app -x");
  EXPECT_EQ(d.GetOptionValue("-x", true), "");
  EXPECT_EQ(d.GetCommandLine(), "app");
  EXPECT_EQ(d.GetOptionValue("-none", true), "");
}

}  // namespace

namespace {

// The "-applogloc" path without a full path from the system (Windows past MAX_PATH): kept
// when fully qualified, else the run cannot keep every entry in one file.
TEST(AbsoluteLogPath, RelativeWithoutAFullPathIsUnresolved) {
  struct Case {
    const char* given;
    const char* full;
    bool windows;
    const char* want;
    bool unresolved;
  } cases[] = {
      {"logs\\run.log", "C:\\work\\logs\\run.log", true, "C:\\work\\logs\\run.log", false},
      {"logs\\run.log", "", true, "", true},
      {"C:\\l\\run.log", "", true, "C:\\l\\run.log", false},
      {"C:/l/run.log", "", true, "C:/l/run.log", false},
      {"\\\\srv\\share\\run.log", "", true, "\\\\srv\\share\\run.log", false},
      {"\\l\\run.log", "", true, "", true},  // the root of whichever drive is current
      {"C:run.log", "", true, "", true},     // the current folder of drive C:
      {"/l/run.log", "", false, "/l/run.log", false},
      {"l/run.log", "", false, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    bool unresolved = !c.unresolved;
    EXPECT_EQ(AbsoluteLogPath(c.given, c.full, c.windows, &unresolved), c.want);
    EXPECT_EQ(unresolved, c.unresolved);
  }
}

}  // namespace
