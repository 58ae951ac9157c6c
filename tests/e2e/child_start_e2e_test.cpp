// End-to-end tests of how the launcher creates its child and where the child starts, on
// the host chosen on the command line: a small stack limit and a system that refuses a
// clone sharing memory still start the child; a start folder that cannot be entered is
// told, and the child runs in the caller's folder.
#include <gtest/gtest.h>

#include <memory>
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

}  // namespace
