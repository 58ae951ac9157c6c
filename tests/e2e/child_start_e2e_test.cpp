// End-to-end tests of how the launcher creates its child and where the child starts, on
// the host chosen on the command line: a small stack limit and a system that refuses a
// clone sharing memory still start the child; a start folder that cannot be entered is
// told, and the child runs in the caller's folder.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/e2e_harness.h"

using namespace e2e;

namespace {

using ChildStart = HostTest;

// The captured run and the plain one (-noconsole) under a wrapper the shell runs first:
// the child starts, its output reaches the log and its status is the run's.
TEST_F(ChildStart, ChildStartsUnderAStackLimitAndWhereSharedCloneIsRefused) {
  if (host_.wine) GTEST_SKIP() << "POSIX process creation";
  struct Case {
    const char* name;
    std::vector<std::string> wrapper;  // put before the launcher
  } cases[] = {
      {"ulimit -s 64", {"/bin/sh", "-c", "ulimit -s 64 && exec \"$@\"", "sh"}},
      {"clone with shared memory refused", {E2E_NO_SHARED_CLONE}},
  };
  for (const Case& c : cases) {
    for (const bool captured : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (captured ? ", captured" : ", plain"));
      Kit kit(host_);
      kit.WriteChildIni();
      kit.MakeDir("logs");
      std::vector<std::string> argv = c.wrapper;
      argv.push_back(kit.launcher());
      for (const std::string& a : kit.LogArgs()) argv.push_back(a);
      if (!captured) argv.push_back("-noconsole");
      EnvList env = kit.BaseEnv();
      env.push_back({"CHILD_QUIET", "1"});
      env.push_back({"CHILD_EXIT", "3"});
      env.push_back({"CHILD_WRITE", "ostarted\\n"});
      Process p(argv, kit.caller(), env);
      const int status = p.Wait();
      if (status == 125) GTEST_SKIP() << "no seccomp filter here: " << p.err();
      EXPECT_EQ(status, 3) << p.err();
      Outcome o;
      kit.ReadLog(kit.logFile(), &o);
      const std::string scope = captured ? "ExeandDisplay" : "ExeandWait";
      EXPECT_TRUE(Has(o.entries, "INFO: ExeProc::" + scope + "::GetExitCodeProcess=3"));
      EXPECT_EQ(o.raw, captured ? std::vector<std::string>{"started"} : std::vector<std::string>{});
      EXPECT_EQ(p.out(), "started\n");
    }
  }
}

// A start folder that cannot be entered: the child runs in the caller's folder as
// before, and the run says so, in a WARNING with the system's reason and once on standard
// error; "-nomessage" leaves the console line out, never the entry.
TEST_F(ChildStart, StartFolderThatCannotBeEnteredIsTold) {
  struct Case {
    const char* name;
    const char* folder;  // under the sandbox
    bool noMessage;
    const char* posixReason;
    int windowsCode;  // Wine's words for it are its own, not Windows'
  } cases[] = {
      {"missing", "none", false, "No such file or directory (error 2)", 2},
      {"missing, its parent too", "none/deeper", false, "No such file or directory (error 2)", 3},
      {"a file", "afile", false, "Not a directory (error 20)", 267},
      {"missing, -nomessage", "none", true, "No such file or directory (error 2)", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kit kit(host_);
    kit.MakeDir("logs");
    WriteFile(kit.sandbox() + "/afile", "not a folder\n");
    const std::string folder = kit.sandbox() + "/" + c.folder;
    kit.WriteChildIni("startdir=" + host_.IniPath(folder) + "\n");
    std::vector<std::string> args = kit.LogArgs();
    if (c.noMessage) args.push_back("-nomessage");
    std::unique_ptr<Process> p(kit.Start(args, {{"CHILD_EXIT", "4"}}));
    const Outcome o = kit.Collect(*p);
    EXPECT_EQ(o.status, 4) << p->err();
    EXPECT_TRUE(Has(o.out, "cwd=<SANDBOX>/caller")) << "the child runs where the launcher was started";
    // The folder, the system's reason, and where the child runs instead.
    const std::string where = kit.Normalise(host_.HostPath(folder));
    const std::regex told(std::regex_replace(where, std::regex("[\\\\^$.|?*+()\\[\\]{}]"), "\\$&") + ": " +
                          (host_.wine ? "[^;]+ \\(error " + std::to_string(c.windowsCode) + "\\)"
                                      : std::regex_replace(c.posixReason, std::regex("[()]"), "\\$&")) +
                          "; the child runs in <SANDBOX>/caller");
    int entries = 0;
    for (const std::string& e : o.entries) {
      const std::string scope = "WARNING: Launcher::Run::start::startdir::SetCurrentDirectory=";
      if (e.rfind(scope, 0) == 0 && std::regex_match(e.substr(scope.size()), told)) ++entries;
    }
    EXPECT_EQ(entries, 1) << testing::PrintToString(o.entries);
    int lines = 0;
    for (const std::string& line : Lines(p->err())) {
      const std::string prefix = "setup_console: cannot enter the working folder ";
      const std::string l = kit.Normalise(line);
      if (l.rfind(prefix, 0) == 0 && std::regex_match(l.substr(prefix.size()), told)) ++lines;
    }
    EXPECT_EQ(lines, c.noMessage ? 0 : 1) << p->err();
  }
}

}  // namespace
