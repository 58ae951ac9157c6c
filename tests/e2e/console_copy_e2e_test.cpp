// End-to-end tests of the captured run's copy to the launcher's console, on the host
// chosen on the command line: a console that takes nothing cannot keep a stop request
// from ending the run, a console that went away is logged after the child's output, and
// a launcher started without standard descriptors keeps its own pipes off them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/child/pattern.h"
#include "tests/e2e/e2e_harness.h"

using namespace e2e;

namespace {

using ConsoleCopy = HostTest;

// The pattern the child writes for CHILD_BYTES, cut to the size.
std::string Pattern(std::size_t bytes) {
  const std::string block = PatternBlock();
  std::string want;
  while (want.size() < bytes) want += block;
  want.resize(bytes);
  return want;
}

// The command that starts the kit's launcher on its host, with the arguments.
std::vector<std::string> LauncherCommand(const Kit& kit, const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  if (kit.host().wine) argv = {"/bin/bash", kit.host().wineRun};
  argv.push_back(kit.launcher());
  for (const std::string& a : kit.LogArgs()) argv.push_back(a);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

EnvList WithBase(const Kit& kit, const EnvList& more) {
  EnvList env = kit.BaseEnv();
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

// The native launcher started from the caller folder with its standard output on `out`
// (never read here) and standard input and error on the null device. Returns its id.
pid_t StartWithConsole(const Kit& kit, int out, const EnvList& env) {
  const std::vector<std::string> argv = LauncherCommand(kit, {});
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(out, 1);
  dup2(null, 2);
  for (const auto& [name, value] : WithBase(kit, env)) {
    if (value == kUnset) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  if (chdir(kit.caller().c_str()) != 0) _exit(126);
  signal(SIGPIPE, SIG_DFL);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

// The exit status once the process ends within the time; -1 after killing it when not.
int WaitWithin(pid_t pid, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int raw = 0;
  while (waitpid(pid, &raw, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &raw, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// Whether the process has ended (a zombie not yet reaped, or gone), within the time.
bool EndedWithin(const std::string& pid, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const std::string stat = ReadFile("/proc/" + pid + "/stat");
    const std::size_t close = stat.rfind(')');
    if (stat.empty() || (close != std::string::npos && stat.compare(close + 1, 3, " Z ") == 0)) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A console that takes nothing (a stuck terminal, a paused pager): once the child has
// ended, SIGTERM ends the run at once with 143, whether the output goes by splice (a pipe)
// or by reads and writes (a terminal).
TEST_F(ConsoleCopy, StopRequestEndsARunWhoseConsoleTakesNothing) {
  if (host_.wine) GTEST_SKIP() << "POSIX signals";
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "a terminal" : "a pipe");
    Kit kit(host_);
    kit.WriteChildIni();
    kit.MakeDir("logs");
    int reader = -1, writer = -1;
    if (terminal) {
      ASSERT_EQ(openpty(&reader, &writer, nullptr, nullptr, nullptr), 0);
    } else {
      int fds[2];
      ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
      reader = fds[0];
      writer = fds[1];
    }
    const std::string ready = kit.sandbox() + "/ready";
    // More than the console takes, less than the child's output pipe holds: the child
    // ends while the launcher still copies.
    const pid_t launcher = StartWithConsole(
        kit, writer,
        {{"CHILD_QUIET", "1"}, {"CHILD_EXIT", "7"}, {"CHILD_READY", ready}, {"CHILD_BYTES", "600000"}});
    close(writer);
    ASSERT_TRUE(WaitForFile(ready, "pid=", 30000));
    const std::string text = ReadFile(ready);
    const std::size_t at = text.find("pid=");
    const std::string child = text.substr(at + 4, text.find('\n', at) - at - 4);
    ASSERT_TRUE(EndedWithin(child, 30000)) << "the child ends";
    kill(launcher, SIGTERM);
    EXPECT_EQ(WaitWithin(launcher, 10000), 143) << "the run ends at once, as interrupted (-1: it hung)";
    close(reader);
    Outcome o;
    kit.ReadLog(kit.logFile(), &o);
    EXPECT_TRUE(Has(o.entries, "INFO: ExeProc::ExeandDisplay::GetExitCodeProcess=7"));
    EXPECT_TRUE(Has(o.entries, "INFO: ExeProc::ExeandDisplay::interrupted=143"));
  }
}

// A console reader that goes away (`| head`): every byte of the child's output still
// reaches the log, verbatim and whole, and the console's failure is logged after it.
TEST_F(ConsoleCopy, FailedConsoleIsLoggedAfterTheChildsOutput) {
  Kit kit(host_);
  kit.WriteChildIni();
  kit.MakeDir("logs");
  const std::size_t bytes = 2 << 20;
  std::vector<std::string> argv = {"/bin/bash", "-c",
                                   "\"$@\" | head -c 100 >/dev/null; exit ${PIPESTATUS[0]}", "bash"};
  for (const std::string& a : LauncherCommand(kit, {})) argv.push_back(a);
  Process p(argv, kit.caller(),
            WithBase(kit, {{"CHILD_QUIET", "1"}, {"CHILD_BYTES", std::to_string(bytes)}}));
  EXPECT_EQ(p.Wait(), 0) << p.err();
  const std::string log = ReadFile(kit.logFile());
  const std::string begin = "INFO: ExeProc::ReadFromPipe=Standard output";
  std::size_t at = log.find(begin);
  ASSERT_NE(at, std::string::npos) << log;
  at = log.find('\n', at) + 1;
  EXPECT_TRUE(log.compare(at, bytes, Pattern(bytes)) == 0)
      << "the child's output stands whole after the entry";
  const std::size_t failed = log.find("ERROR: ExeProc::ReadFromPipe=");
  ASSERT_NE(failed, std::string::npos) << "the console's failure is logged";
  EXPECT_GE(failed, at + bytes) << "after the child's output";
}

// Started with standard descriptors closed, the launcher opens nothing on 0, 1 or 2
// while its child runs: the child's output reaches the log (and the console, where
// there is one), and nothing else.
TEST_F(ConsoleCopy, LauncherWithoutStandardDescriptorsKeepsItsOwnAboveThem) {
  if (host_.wine) GTEST_SKIP() << "POSIX descriptors";
  struct Case {
    const char* name;
    const char* close;  // what the shell closes before it starts the launcher
    bool console;
  } cases[] = {
      {"all three closed", "exec 0<&- 1>&- 2>&- \"$@\"", false},
      {"only standard output open", "exec 0<&- 2>&- \"$@\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kit kit(host_);
    kit.WriteChildIni();
    kit.MakeDir("logs");
    const std::string ready = kit.sandbox() + "/ready";
    std::vector<std::string> argv = {"/bin/sh", "-c", c.close, "sh"};
    for (const std::string& a : LauncherCommand(kit, {})) argv.push_back(a);
    Process p(argv, kit.caller(),
              WithBase(kit, {{"CHILD_QUIET", "1"},
                             {"CHILD_EXIT", "5"},
                             {"CHILD_READY", ready},
                             {"CHILD_SLEEP_MS", "800"},
                             {"CHILD_WRITE", "oto standard output\\n|eto standard error\\n"}}));
    ASSERT_TRUE(WaitForFile(ready, "pid=", 30000));
    std::string standard;
    for (const char* fd : {"0", "1", "2"}) {
      std::error_code ec;
      const std::string target =
          std::filesystem::read_symlink("/proc/" + std::to_string(p.pid()) + "/fd/" + fd, ec).string();
      if (!ec && !(c.console && std::string(fd) == "1")) standard += std::string(fd) + " -> " + target + "\n";
    }
    EXPECT_EQ(standard, "") << "the launcher's own descriptors on standard ones";
    EXPECT_EQ(p.Wait(), 5) << p.err();
    Outcome o;
    kit.ReadLog(kit.logFile(), &o);
    EXPECT_EQ(o.raw, (std::vector<std::string>{"to standard output", "to standard error"}));
    EXPECT_EQ(p.out(), c.console ? "to standard output\nto standard error\n" : "");
    EXPECT_EQ(ListDir(kit.caller()), std::vector<std::string>{});
  }
}

}  // namespace
