// The console line of a launch that stops before any child starts, and the stop for a
// launcher path that the system answered cut.
#include "launcher/early_stop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "env/system.h"
#include "launcher/lrun.h"
#include "log/logger.h"
#include "tests/support/host_reads.h"
#include "tests/support/config_test_fixture.h"

using testing_support::LogCapture;

namespace {

// The cases without an application or a log check that the punctuation goes with the missing part:
// no leading ": " and no ", log ". In the last case the inner line feed turns into a blank, while
// the closing "\r" is trimmed away and leaves just one blank before "(status -1)".
TEST(EarlyStop, LineNamesTheLauncherTextStatusAndLog) {
  struct Case {
    const char* app;
    const char* text;
    int status;
    const char* log;
    const char* want;
  } cases[] = {
      {"setup_console", "This file is missing: C:\\kit\\setup.ini", -100, "C:\\Users\\u\\setup_console_1.log",
       "setup_console: This file is missing: C:\\kit\\setup.ini (status -100, log "
       "C:\\Users\\u\\setup_console_1.log)"},
      // The string table's text ends with the blank MessageDisplay appends.
      {"setup", "This application does not support your platform. ", -101, "/l/x.log",
       "setup: This application does not support your platform. (status -101, log /l/x.log)"},
      {"setup", "Launcher failed to initialize.", 7, "", "setup: Launcher failed to initialize. (status 7)"},
      {"", "Launcher failed to initialize.", 7, "", "Launcher failed to initialize. (status 7)"},
      {"a", "two\nlines\r", -1, "", "a: two lines (status -1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(EarlyStopLine(c.app, c.text, c.status, c.log), c.want);
  }
}

TEST(EarlyStop, ChildFailureNamesTheProgramAndTheSystemsWords) {
  using Stage = ExeProc::Failure::Stage;
  struct Case {
    const char* commandLine;
    Stage stage;
    int code;
    const char* text;
    const char* want;
  } cases[] = {
      {"\"C:\\Program Files\\Java\\bin\\java.exe\" -jar w.jar", Stage::kStart, 2,
       "The system cannot find the file specified.",
       "Cannot start C:\\Program Files\\Java\\bin\\java.exe: The system cannot find the file specified."},
      {"/opt/jre/bin/java -cp a.jar Main", Stage::kStart, 13, "Permission denied",
       "Cannot start /opt/jre/bin/java: Permission denied"},
      {"java -cp a.jar Main", Stage::kWait, 10, "No child processes",
       "Lost the wait for the end of java: No child processes"},
      {"java", Stage::kStart, 7, "", "Cannot start java: error 7"},
      {"C:\\kit\\notes.exe", Stage::kStart, 193, "%1 is not a valid Win32 application.",
       "Cannot start C:\\kit\\notes.exe: C:\\kit\\notes.exe is not a valid Win32 application."},
      {"", Stage::kStart, 2, "No such file or directory",
       "Cannot start the child (its command line names no program): No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    ExeProc::Failure failure;
    failure.stage = c.stage;
    failure.code = c.code;
    failure.text = c.text;
    EXPECT_EQ(ChildFailureText(c.commandLine, failure), c.want);
  }
}

TEST(EarlyStop, LineOnlyForTheConsoleLauncherWithoutNoMessage) {
  EXPECT_TRUE(EarlyStopLineShown(LAUNCHER_MODE_CONSOLE, false));
  EXPECT_FALSE(EarlyStopLineShown(LAUNCHER_MODE_CONSOLE, true));
  EXPECT_FALSE(EarlyStopLineShown(LAUNCHER_MODE_WINDOWED, false)) << "the windowed launcher shows its boxes";
}

TEST(EarlyStop, InitFailureIsReportedWithoutALog) {
  struct Case {
    std::vector<const char*> argv;
    std::string want;
  } cases[] = {
      {{"/kit/setup_console", "x"}, "setup_console: Launcher failed to initialize. (status 7)\n"},
      {{"/kit/setup_console", "-NoMessage"}, ""},
      // An option only as an argument of its own.
      {{"/kit/setup_console", "-nomessage x", "y"}, "setup_console: Launcher failed to initialize. (status 7)\n"},
      {{nullptr}, "Launcher failed to initialize. (status 7)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    ::testing::internal::CaptureStderr();
    ReportInitFailure(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.want);
  }
}

using CutModulePath = ConfigTest;

TEST_F(CutModulePath, EndsWithStatus7BeforeAnyPropertiesFileIsRead) {
  // The system answered a cut path; a properties file lies beside what it names.
  Write("setup_cons.ini", "[wx6]\nlaunchercmd=never\n[win]\nlaunchercmd=never\n");
  const std::string cut = dir_ / "setup_cons";
  const std::string log = dir_ / "run.log";
  std::filesystem::create_directories(temp_);  // where the capture of standard error goes on Windows
  for (bool noMessage : {false, true}) {
    SCOPED_TRACE(noMessage ? "-nomessage" : "console line");
    EnvCalls::SetModulePath(cut, true);
    std::vector<const char*> argv{cut.c_str(), "-applogloc", log.c_str()};
    if (noMessage) argv.push_back("-nomessage");
    LRun run(JoinArguments(static_cast<int>(argv.size()), argv.data()), LAUNCHER_MODE_CONSOLE, 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run.start(), 7);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string text = ModulePathCutText(cut);
    EXPECT_EQ(err, noMessage ? "" : "setup_cons: " + text + " (status 7, log " + log + ")\n");
    const std::string written = testing_support::ReadFile(log);
    EXPECT_NE(written.find("ERROR: LRun::start::modulepath=" + text), std::string::npos) << written;
    EXPECT_EQ(written.find("Launcher started"), std::string::npos) << "no log header";
    EXPECT_EQ(written.find("MessageDisplay"), std::string::npos) << "no properties file looked for";
    // The log is held open for the rest of a run: let go of it as the process's end would.
    Logger::Close();
    std::remove(log.c_str());
  }
}

using CodePageStop = ConfigTest;

// A launcher path or a child's argument with characters that the code page lacks: the run
// ends before any properties file is read or any child starts.
TEST_F(CodePageStop, LauncherPathOrChildArgumentEndsTheRunBeforeAnythingIsRead) {
  Write("setup_cons.ini", "[wx6]\nlaunchercmd=never\n[win]\nlaunchercmd=never\n[default]\nlaunchercmd=never\n");
  const std::string launcher = dir_ / "setup_cons";
  const std::string log = dir_ / "run.log";
  std::filesystem::create_directories(temp_);
  struct Case {
    const char* name;
    bool pathOutside;
    ArgumentLoss loss;
    int status;
    std::string scope, text;
  } cases[] = {
      {"launcher path", true, {}, 7, "LRun::start::modulepath", ModulePathOutsideCodePageText(launcher)},
      {"child argument", false, {true, false}, -1, "LRun::start::arguments", ArgumentLossText()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvCalls::RecordApplication(launcher, launcher, false, c.pathOutside);
    std::vector<const char*> argv{launcher.c_str(), "-applogloc", log.c_str()};
    LRun run(JoinArguments(static_cast<int>(argv.size()), argv.data()), LAUNCHER_MODE_CONSOLE, 1);
    run.argumentLoss = c.loss;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run.start(), c.status);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "setup_cons: " + c.text + " (status " + std::to_string(c.status) + ", log " + log + ")\n");
    const std::string written = testing_support::ReadFile(log);
    EXPECT_NE(written.find("ERROR: " + c.scope + "=" + c.text), std::string::npos) << written;
    EXPECT_EQ(written.find("Launcher started"), std::string::npos) << "no log header";
    EXPECT_EQ(written.find("MessageDisplay"), std::string::npos) << "no properties file looked for";
    Logger::Close();  // held for the rest of a run, let go as the process's end would
    std::remove(log.c_str());
  }
  EnvCalls::SetModulePath(launcher);
}

// The host's reads, with environment variables and the current folder put in as the
// system would answer them for names outside the code page.
class LossyReads : public testing_support::HostAnsweredReads {
 public:
  std::map<std::string, Host::AnsiText> env;
  bool currentExact = true;

  Host::AnsiText CurrentDir() override {
    Host::AnsiText here = HostReads().CurrentDir();
    here.exact = currentExact;
    return here;
  }
  // A name taken against a current folder without a form has none either.
  Host::AnsiText FullPath(const std::string& path) override {
    Host::AnsiText full = HostReads().FullPath(path);
    const bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
    if (!absolute && !currentExact) full.exact = false;
    return full;
  }
  bool GetEnv(const std::string& name, Host::AnsiText* value) override {
    const auto it = env.find(name);
    if (it == env.end()) return HostReads().GetEnv(name, value);
    *value = it->second;
    return true;
  }
};

using FolderStop = ConfigTest;

// A folder the system names without a form in the code page (TMP, TEMP after an empty
// TMP, USERPROFILE, the current folder a relative "-applogloc" is made full against): the
// run ends with 7 and one console line naming it, before the temporary folder is made or
// the log written, and never takes the next variable in its place.
TEST_F(FolderStop, FolderWithoutAFormInTheCodePageEndsTheRunBeforeAnythingIsMade) {
  Write("setup.ini", "[wx6]\nlaunchercmd=never\n[win]\nlaunchercmd=never\n[default]\nlaunchercmd=never\n");
  const std::string log = dir_ / "logs" + Host::kSep + "run.log";
  const std::string lost = dir_ / "L?dz";
  const Host::AnsiText lossy{lost, false};
  std::filesystem::create_directories(temp_);  // where the capture of standard error goes on Windows
  struct Case {
    const char* source;
    std::map<std::string, Host::AnsiText> env;
    bool currentExact;
    bool windowsOnly;
  } cases[] = {
      {"TMP", {{"TMP", lossy}, {"TEMP", Host::AnsiText{temp_, true}}}, true, false},
      {"TEMP", {{"TMP", Host::AnsiText{"", true}}, {"TEMP", lossy}}, true, false},
      {"USERPROFILE", {{"USERPROFILE", lossy}}, true, true},
      {"The full path of -applogloc run.log", {}, false, false},
  };
  for (const Case& c : cases) {
    if (c.windowsOnly && !HostRules::Windows()) continue;
    SCOPED_TRACE(c.source);
    LossyReads reads;
    reads.env = c.env;
    reads.currentExact = c.currentExact;
    std::vector<const char*> argv{"setup_console", "-applogloc", log.c_str()};
    if (std::string(c.source) == "USERPROFILE") argv = {"setup_console"};
    if (!c.currentExact) argv = {"setup_console", "-applogloc", "run.log"};
    int status = 0;
    ::testing::internal::CaptureStderr();
    {
      SystemScope scope(HostEffects(), reads);
      LRun run(JoinArguments(static_cast<int>(argv.size()), argv.data()), LAUNCHER_MODE_CONSOLE, 1);
      status = run.start();
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 7);
    const std::string folder = c.currentExact ? lost : HostReads().FullPath("run.log").text;
    EXPECT_EQ(err, "setup_console: " + std::string(c.source) + " is " + folder +
                       " in the system's code page: its name holds characters that the code page lacks, and it "
                       "has no short form without them, so it could name another folder; nothing is started "
                       "(status 7)\n");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"setup.ini", "tmp"})) << "no log, no folder made";
    EXPECT_TRUE(Logger::LogFile.empty());
  }
}

// WORKINGDIR, in a property list with a master file, is the folder the launcher was started
// in: without a form in the code page the run ends with 7 once the list is read, before
// any setting is looked up or any child started.
TEST_F(FolderStop, WorkingDirWithoutAFormInTheCodePageEndsTheRunBeforeAnyChild) {
  Write("setup.ini", "[properties]\nMASTERPROP=master.ini\n[default]\nlaunchercmd=<WORKINGDIR>/never\n");
  Write("master.ini", "[properties]\nX=1\n");
  const std::string log = dir_ / "run.log";
  std::filesystem::create_directories(temp_);
  LossyReads reads;
  reads.currentExact = false;
  std::vector<const char*> argv{"setup_console", "-applogloc", log.c_str()};
  int status = 0;
  ::testing::internal::CaptureStderr();
  {
    SystemScope scope(HostEffects(), reads);
    LRun run(JoinArguments(static_cast<int>(argv.size()), argv.data()), LAUNCHER_MODE_CONSOLE, 1);
    status = run.start();
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 7);
  const std::string text = UnconvertedFolderText({"the current folder (WORKINGDIR)", HostReads().CurrentDir().text});
  EXPECT_EQ(err, "setup_console: " + text + " (status 7, log " + log + ")\n");
  const std::string written = testing_support::ReadFile(log);
  EXPECT_NE(written.find("ERROR: LRun::start::codepage=" + text), std::string::npos) << written;
  EXPECT_EQ(written.find("launchercmd"), std::string::npos) << "no setting looked up: " << written;
  Logger::Close();
}

}  // namespace
