// The runner with real children: the test child beside this test program, started the
// three ways on this host, its behaviour chosen by CHILD_* environment variables.
#include "process/exe_proc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#endif

#include "env/env_calls.h"
#include "env/host_env.h"
#include "log/logger.h"
#include "process/child_watch.h"
#include "process/console_redirect.h"
#include "tests/child/pattern.h"
#include "tests/test_support.h"

using testing_support::ConsoleRedirect;
using testing_support::Exists;
using testing_support::HostLineEnd;
using testing_support::LogCapture;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

#ifdef _WIN32
const char* const kExe = ".exe";
#else
const char* const kExe = "";
#endif

std::string BinDir() {
  std::string self;
  Host::ResolveModulePath(nullptr, &self);
  return EnvCalls::FolderOf(self);
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The command line that starts the test child with the given arguments.
std::string Child(const std::string& args = "") {
  return Quoted(BinDir() + Host::kSep + "test_child" + kExe) + (args.empty() ? "" : " " + args);
}

// The bytes as the log stores them: the child's output is appended verbatim.
std::string AsLogged(const std::string& bytes) { return bytes; }

std::string Pattern(std::size_t size) {  // what CHILD_BYTES writes
  const std::string block = PatternBlock();
  std::string out;
  while (out.size() < size) out += block.substr(0, size - out.size());
  return out;
}

// The child's output as the log holds it: the raw text after the "Standard output"
// entry, up to the exit-code entry, with any entry written meanwhile taken out.
std::string OutputInLog(const LogCapture& log) {
  static const std::regex kEntry(
      "[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\r?\n(INFO|WARNING|ERROR): "
      "[^\r\n]*\r?\n");
  const std::string text = log.Text();
  const std::string marker = std::string("INFO: ExeProc::ReadFromPipe=Standard output") + HostLineEnd();
  std::size_t start = text.find(marker);
  if (start == std::string::npos) return "<no output entry>";
  return std::regex_replace(text.substr(start + marker.size()), kEntry, "");
}

struct Captured {
  int result;
  std::string console;
};

Captured RunCaptured(const std::string& commandLine, int mode = 200) {
  TempDir dir;
  const std::string file = dir / "console.out";
  int result;
  {
    ConsoleRedirect console(ConsoleRedirect::To::kFile, file);
    result = ExeProc::ExeandDisplay(mode, 0, commandLine);
  }
  return {result, ReadFile(file)};
}

bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 400; ++i) {
    if (Exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(ExeProcRuns, ExitCodes) {
  struct Case {
    const char* exit;
    const char* signal;
    int want;
  } cases[] = {
      {"0", nullptr, 0},
      {"3", nullptr, 3},
#ifdef _WIN32
      {"0xC0000005", nullptr, -1073741819},  // passed on bit for bit, printed signed
#else
      {"0", "15", 128 + 15},  // ended by a signal, as shells report it
      {"0", "9", 128 + 9},
#endif
  };
  ScopedEnv quiet("CHILD_QUIET", "1");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.exit) + (c.signal ? std::string(" signal ") + c.signal : ""));
    ScopedEnv exit("CHILD_EXIT", c.exit);
    ScopedEnv signal("CHILD_SIGNAL", c.signal);
    const std::string want = std::to_string(c.want);
    {
      LogCapture log;
      EXPECT_EQ(RunCaptured(Child()).result, c.want);
      EXPECT_EQ(log.Entries(),
                (std::vector<std::string>{"INFO: ExeProc::ReadFromPipe=Standard output",
                                          "INFO: ExeProc::ExeandDisplay::GetExitCodeProcess=" + want}));
    }
    {
      LogCapture log;
      EXPECT_EQ(ExeProc::ExeandWait(Child()), c.want);
      EXPECT_EQ(log.Entries(),
                (std::vector<std::string>{"INFO: ExeProc::ExeandWait::GetExitCodeProcess=" + want}));
    }
  }
}

TEST(ExeProcCaptured, OutputToConsoleAndLogUnchangedAndInOrder) {
  const std::string utf16("H\0i\0\n\0", 6);
  struct Case {
    const char* name;
    const char* write;
    std::string want;
  } cases[] = {
      {"nothing written", "", ""},
      {"standard output and error interleaved", "oout 1\\n|eerr 1\\n|oout 2\\n|eerr 2, no line end",
       "out 1\nerr 1\nout 2\nerr 2, no line end"},
      {"NUL bytes", "oH\\0i\\0\\n\\0|e\\0\\0end", utf16 + std::string("\0\0end", 5)},
      {"carriage returns kept", "oa\\r\\nb\\r", "a\r\nb\r"},
  };
  ScopedEnv quiet("CHILD_QUIET", "1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv write("CHILD_WRITE", c.write);
    LogCapture log;
    Captured run = RunCaptured(Child());
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.console, c.want);
    EXPECT_EQ(OutputInLog(log), AsLogged(c.want));
    EXPECT_EQ(log.Entries(),
              (std::vector<std::string>{"INFO: ExeProc::ReadFromPipe=Standard output",
                                        "INFO: ExeProc::ExeandDisplay::GetExitCodeProcess=0"}));
  }
}

TEST(ExeProcCaptured, LargeOutputWholeAndInOrder) {
  const std::size_t size = 3 * 1024 * 1024 + 17;  // far beyond the pipe and one read
  ScopedEnv quiet("CHILD_QUIET", "1");
  ScopedEnv bytes("CHILD_BYTES", std::to_string(size).c_str());
  LogCapture log;
  Captured run = RunCaptured(Child());
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(run.console == Pattern(size)) << "console got " << run.console.size() << " bytes";
  EXPECT_TRUE(OutputInLog(log) == AsLogged(Pattern(size)));
}

TEST(ExeProcCaptured, ArgumentsReachTheChild) {
  LogCapture log;
  Captured run = RunCaptured(Child("plain \"two words\" a\\\"q"));
  EXPECT_EQ(run.result, 0);
  EXPECT_NE(run.console.find("arg[1]=plain"), std::string::npos) << run.console;
  EXPECT_NE(run.console.find("arg[2]=two words"), std::string::npos);
  EXPECT_NE(run.console.find("arg[3]=a\"q"), std::string::npos);
  EXPECT_EQ(run.console.find("arg[4]"), std::string::npos);
}

TEST(ExeProcCaptured, GrandchildHoldingTheOutputIsReadToTheEnd) {
  ScopedEnv quiet("CHILD_QUIET", "1");
  ScopedEnv write("CHILD_WRITE", "ochild\\n");
  ScopedEnv grandchild("CHILD_GRANDCHILD", "500");
  LogCapture log;
  Captured run = RunCaptured(Child());
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.console, "child\ngrandchild\n");
  EXPECT_EQ(OutputInLog(log), AsLogged("child\ngrandchild\n"));
}

TEST(ExeProcCaptured, FailingConsoleStopsOnlyTheConsoleCopy) {
  ExeProc::PrepareLauncher();  // a reader that went away shows as a failed write
  const std::size_t size = 512 * 1024;  // more than a pipe holds: a child cut off would fail
  ScopedEnv quiet("CHILD_QUIET", "1");
  ScopedEnv bytes("CHILD_BYTES", std::to_string(size).c_str());
  ScopedEnv exit("CHILD_EXIT", "5");
  LogCapture log;
  int result;
  {
    ConsoleRedirect console(ConsoleRedirect::To::kBrokenPipe);
    result = ExeProc::ExeandDisplay(200, 0, Child());
  }
  EXPECT_EQ(result, 5);
  EXPECT_TRUE(OutputInLog(log) == AsLogged(Pattern(size)));
  std::vector<std::string> entries = log.Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], "INFO: ExeProc::ReadFromPipe=Standard output");
  EXPECT_TRUE(std::regex_match(entries[1], std::regex("ERROR: ExeProc::ReadFromPipe=[1-9][0-9]*")))
      << entries[1];
  EXPECT_EQ(entries[2], "INFO: ExeProc::ExeandDisplay::GetExitCodeProcess=5");
}

TEST(ExeProcCaptured, WithoutConsoleTheOutputIsStillLogged) {
  ScopedEnv quiet("CHILD_QUIET", "1");
  ScopedEnv write("CHILD_WRITE", "ologged\\n");
  LogCapture log;
  int result;
  {
    ConsoleRedirect console(ConsoleRedirect::To::kNone);
    result = ExeProc::ExeandDisplay(200, 0, Child());
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(OutputInLog(log), AsLogged("logged\n"));
  std::vector<std::string> entries = log.Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].rfind(std::string("ERROR: ") + ConsoleRedirect::NoneScope() + "=", 0), 0u)
      << entries[0];
}

TEST(ExeProcCaptured, WindowedModeOnlyLogsAndNoLogOnlyCopies) {
  ScopedEnv quiet("CHILD_QUIET", "1");
  ScopedEnv write("CHILD_WRITE", "otext\\n");
  {
    LogCapture log;
    Captured run = RunCaptured(Child(), 100);
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(OutputInLog(log), AsLogged("text\n"));
  }
  {
    LogCapture log;
    Logger::LogFile.clear();
    Captured run = RunCaptured(Child());
    EXPECT_EQ(run.console, "text\n");
    EXPECT_FALSE(Exists(log.file()));
  }
}

// The null device on both hosts: a read gives end of file, where an empty handle on
// Windows failed it with ERROR_INVALID_HANDLE.
TEST(ExeProcCaptured, ChildReadsEndOfFileFromItsInput) {
  TempDir dir;
  ScopedEnv quiet("CHILD_QUIET", "1");
  ScopedEnv state("CHILD_STATE", (dir / "state").c_str());
  ScopedEnv input("CHILD_STDIN", "1");
  LogCapture log;
  const Captured run = RunCaptured(Child());
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.console.rfind("stdin=end 0", 0), 0u) << run.console;
#ifdef _WIN32
  EXPECT_NE(ReadFile(dir / "state").find("stdin=handle"), std::string::npos);
#else
  EXPECT_NE(ReadFile(dir / "state").find("stdin=/dev/null\n"), std::string::npos);
#endif
}

TEST(ExeProcRuns, ProgramThatDoesNotExist) {
  TempDir dir;
  const std::vector<std::string> commands = {Quoted(dir / "no_such_program") + " a",
                                             "no_such_program_of_the_launcher_tests a"};
  // The log keeps the system's code and adds its words for it.
  const std::string notFound = "2 (" + ExeProc::SystemErrorText(2) + ")";
  EXPECT_GT(notFound.size(), 5u);
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    {
      LogCapture log;
      EXPECT_EQ(RunCaptured(command).result, -1);
      EXPECT_EQ(log.Entries(), std::vector<std::string>{"ERROR: ExeProc::ExeandDisplay=" + notFound});
    }
    {
      LogCapture log;
      ExeProc::Failure failure;
      EXPECT_EQ(ExeProc::ExeandWait(command, &failure), -1);
      EXPECT_EQ(log.Entries(),
                std::vector<std::string>{"ERROR: ExeProc::ExeandWait::CreateProcess=" + notFound});
      EXPECT_EQ(failure.stage, ExeProc::Failure::Stage::kStart);
      EXPECT_EQ(failure.code, 2);
      EXPECT_EQ(failure.text, ExeProc::SystemErrorText(2));
    }
    {
      LogCapture log;
      ExeProc::Failure failure;
      EXPECT_EQ(ExeProc::execute(command, &failure), -1);  // as the waited runs: nothing was started
      EXPECT_EQ(log.Entries(),
                std::vector<std::string>{"ERROR: ExeProc::ThreadProc::CreateProcess=" + notFound});
      EXPECT_EQ(failure.code, 2);
    }
  }
}

TEST(ExeProcPlain, ChildSharesTheLaunchersConsole) {
  TempDir dir;
  ScopedEnv exit("CHILD_EXIT", "3");
  ScopedEnv write("CHILD_WRITE", "eto the error stream\\n");
  LogCapture log;
  int result;
  {
    ConsoleRedirect console(ConsoleRedirect::To::kFile, dir / "console.out");
    result = ExeProc::ExeandWait(Child("a \"b c\""));
  }
  EXPECT_EQ(result, 3);
  const std::string console = ReadFile(dir / "console.out");
  EXPECT_NE(console.find("arg[1]=a"), std::string::npos) << console;
  EXPECT_NE(console.find("arg[2]=b c"), std::string::npos) << console;
  EXPECT_EQ(console.find("error stream"), std::string::npos);  // standard error left as it was
}

TEST(ExeProcDetached, ChildGoesOnAfterExecuteReturned) {
  TempDir dir;
  ScopedEnv quiet("CHILD_QUIET", "1");
  ScopedEnv sleep("CHILD_SLEEP_MS", "2500");
  ScopedEnv touch("CHILD_TOUCH", (dir / "done").c_str());
  LogCapture log;
  EXPECT_EQ(ExeProc::execute(Child()), 0);
  EXPECT_FALSE(Exists(dir / "done"));
  EXPECT_TRUE(WaitForFile(dir / "done"));
  EXPECT_TRUE(log.Entries().empty());
}

TEST(ExeProcDetached, ChildOutlivesTheLauncher) {
  // A launcher (the driver) starts the child detached and ends; the child goes on.
  TempDir dir;
  ScopedEnv quiet("CHILD_QUIET", "1");
  ScopedEnv sleep("CHILD_SLEEP_MS", "2500");
  ScopedEnv touch("CHILD_TOUCH", (dir / "done").c_str());
  ScopedEnv command("PROCESS_DRIVER_COMMAND", Child().c_str());
  LogCapture log;
  const std::string driver = Quoted(BinDir() + Host::kSep + "process_driver" + kExe);
  EXPECT_EQ(ExeProc::ExeandWait(driver + " execute " + Quoted(dir / "driver.log")), 0);
  EXPECT_FALSE(Exists(dir / "done"));
  EXPECT_TRUE(WaitForFile(dir / "done"));
}

#ifdef _WIN32
// The process's open handles, found by asking after each possible value (Wine answers
// GetProcessHandleCount with 0).
int OpenHandles() {
  int open = 0;
  for (std::uintptr_t value = 4; value < 0x2000; value += 4) {
    DWORD flags;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++open;
  }
  return open;
}

// Every handle a run opens (pipe, job, attribute list, the child's and the watch's own)
// is closed by the time it returns, on the failure paths too.
TEST(ExeProcWindows, RunsLeaveNoHandleBehind) {
  TempDir dir;
  ScopedEnv quiet("CHILD_QUIET", "1");
  LogCapture log;
  const std::string missing = Quoted(dir / "no_such_program");
  auto runAll = [&] {
    RunCaptured(Child());
    RunCaptured(missing);
    ExeProc::ExeandWait(Child());
    ExeProc::ExeandWait(missing);
    ExeProc::execute(Child());
    ExeProc::execute(missing);
  };
  runAll();  // whatever the system opens once, on first use
  const int before = OpenHandles();
  runAll();
  EXPECT_EQ(OpenHandles(), before);
}
#endif

#ifndef _WIN32
std::string StateOf(const std::string& path) {
  return WaitForFile(path) ? ReadFile(path) : std::string("<no state>");
}

// Whatever the launcher did to its own descriptors and signals, the child starts clean,
// with the signal dispositions and mask the launcher's caller gave it: SIGHUP ignored
// and SIGUSR2 blocked before the launcher started stay so in the child, as across exec;
// SIGTERM ignored and SIGUSR1 blocked by the launcher itself do not. A SIGCHLD ignored
// meanwhile does not let the kernel take the child's status from the wait.
TEST(ExeProcPosix, ChildGetsOnlyItsStandardDescriptorsAndTheCallersSignals) {
  struct sigaction ignore {}, dfl {}, oldHup {}, oldTerm {}, oldChld {}, oldPipe {}, oldXfsz {};
  ignore.sa_handler = SIG_IGN;
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGHUP, &ignore, &oldHup);
  sigaction(SIGPIPE, &dfl, &oldPipe);  // as another test's launcher may have left them
  sigaction(SIGXFSZ, &dfl, &oldXfsz);
  sigset_t usr, oldMask;
  sigemptyset(&usr);
  sigaddset(&usr, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &usr, &oldMask);
  ExeProc::PrepareLauncher();
  int leaked = open("/dev/null", O_RDONLY);  // inheritable
  sigaction(SIGTERM, &ignore, &oldTerm);
  sigaction(SIGCHLD, &ignore, &oldChld);
  sigemptyset(&usr);
  sigaddset(&usr, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr, nullptr);

  TempDir dir;
  ScopedEnv quiet("CHILD_QUIET", "1");
  ScopedEnv code("CHILD_EXIT", "5");
  LogCapture log;
  {
    ScopedEnv state("CHILD_STATE", (dir / "captured").c_str());
    EXPECT_EQ(RunCaptured(Child()).result, 5);
  }
  sigaction(SIGCHLD, &ignore, nullptr);
  {
    ScopedEnv state("CHILD_STATE", (dir / "plain").c_str());
    EXPECT_EQ(ExeProc::ExeandWait(Child()), 5);
  }
  sigaction(SIGCHLD, &ignore, nullptr);
  {
    ScopedEnv state("CHILD_STATE", (dir / "detached").c_str());
    EXPECT_EQ(ExeProc::execute(Child()), 0);
  }
  for (const char* way : {"captured", "plain", "detached"}) {
    SCOPED_TRACE(way);
    const std::string state = StateOf(dir / way);
    EXPECT_NE(state.find("fds=0,1,2\n"), std::string::npos) << state;
    EXPECT_NE(state.find("ignored=" + std::to_string(SIGHUP) + " \n"), std::string::npos) << state;
    EXPECT_NE(state.find("blocked=" + std::to_string(SIGUSR2) + " \n"), std::string::npos) << state;
    const bool ownSession = state.find("sid=" + std::to_string(getsid(0)) + "\n") == std::string::npos;
    EXPECT_EQ(ownSession, std::string(way) == "detached") << state;
  }

  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGCHLD, &oldChld, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  sigaction(SIGHUP, &oldHup, nullptr);
  sigaction(SIGPIPE, &oldPipe, nullptr);
  sigaction(SIGXFSZ, &oldXfsz, nullptr);
  close(leaked);
  ExeProc::PrepareLauncher();
}

// An interrupt that reached the launcher before its child was created (here: pending,
// held back by the caller's mask) stops the run: no child, 128 + N, and the mask and
// dispositions are the caller's again afterwards with nothing left pending.
TEST(ExeProcPosix, InterruptBeforeTheChildIsCreatedStopsTheRun) {
  struct Case {
    int signal;
    const char* name;
    bool plain;
    int want;
  } cases[] = {{SIGINT, "SIGINT", false, 130}, {SIGTERM, "SIGTERM", false, 143}, {SIGQUIT, "SIGQUIT", true, 131}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ScopedEnv quiet("CHILD_QUIET", "1");
    ScopedEnv touch("CHILD_TOUCH", (dir / "started").c_str());
    sigset_t one, old;
    sigemptyset(&one);
    sigaddset(&one, c.signal);
    pthread_sigmask(SIG_BLOCK, &one, &old);
    raise(c.signal);
    LogCapture log;
    const int result = c.plain ? ExeProc::ExeandWait(Child()) : RunCaptured(Child()).result;
    sigset_t pending;
    sigpending(&pending);
    const bool left = sigismember(&pending, c.signal) == 1;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    EXPECT_EQ(result, c.want);
    EXPECT_FALSE(left) << "still pending";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(Exists(dir / "started")) << "the child was started";
    const std::string scope = c.plain ? "ExeandWait" : "ExeandDisplay";
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{std::string("INFO: ExeProc::ForwardSignal::notstarted=") + c.name,
                                                       "INFO: ExeProc::" + scope + "::interrupted=" +
                                                           std::to_string(c.want)}));
  }
}

// A termination that reaches the launcher once its child has ended, before it gives its
// handlers back, is nobody's but the launcher's: the run ends as that signal ends it.
TEST(ExeProcPosix, SignalAfterTheChildsEndEndsTheRunInterrupted) {
  LogCapture log;
  int stop;
  {
    ExeProc::ChildWatch watch("ExeProc::ExeandDisplay::GetExitCodeProcess");
    EXPECT_FALSE(watch.StopBeforeStart());
    EXPECT_TRUE(watch.Watch(0x7ffffff0));  // no such process: nothing is sent to it
    watch.Ended();
    raise(SIGTERM);
    stop = watch.Finish();
  }
  EXPECT_EQ(stop, 143);
  EXPECT_EQ(log.Entries(), std::vector<std::string>{"INFO: ExeProc::ForwardSignal::ended=SIGTERM"});
  struct sigaction now;
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL) << "the handler is given back";
}

// A launcher started with some of its standard descriptors closed still gives the
// captured child the pipe on 1 and 2 and /dev/null on 0.
TEST(ExeProcPosix, LauncherWithClosedStandardDescriptors) {
  const std::vector<std::vector<int>> cases = {{1}, {0, 1}, {0, 1, 2}, {2}};
  ScopedEnv quiet("CHILD_QUIET", "1");
  ScopedEnv write("CHILD_WRITE", "oout\\n|eerr\\n");
  for (const std::vector<int>& closed : cases) {
    SCOPED_TRACE("closed: " + std::to_string(closed.size()) + " from " + std::to_string(closed[0]));
    TempDir dir;
    ScopedEnv state("CHILD_STATE", (dir / "state").c_str());
    LogCapture log;
    std::fflush(stdout);
    std::fflush(stderr);
    int saved[3];
    for (int fd = 0; fd < 3; ++fd) saved[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    for (int fd : closed) close(fd);
    int result = ExeProc::ExeandDisplay(200, 0, Child());
    for (int fd = 0; fd < 3; ++fd) {
      dup2(saved[fd], fd);
      close(saved[fd]);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(OutputInLog(log), "out\nerr\n");
    const std::string report = ReadFile(dir / "state");
    EXPECT_NE(report.find("fds=0,1,2\n"), std::string::npos) << report;
    EXPECT_NE(report.find("stdin=/dev/null\n"), std::string::npos) << report;
  }
}
#endif

}  // namespace
