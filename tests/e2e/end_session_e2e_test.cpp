// End-to-end (Windows under Wine): a log-off or shut-down while the child runs. A driver
// does to the launcher what Windows does at the session's end: it finds the launcher's
// top-level windows and sends them WM_QUERYENDSESSION and WM_ENDSESSION. The launcher lets
// the session end, logs both, waits for its child and logs the child's end. Headless Wine
// makes no windows without a window driver: this suite runs the launcher in a prefix of
// its own that has Wine's null one, made once beside the run's prefix.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "tests/e2e/e2e_harness.h"

using namespace e2e;

namespace {

class EndSession : public HostTest {
 protected:
  void SetUp() override {
    if (!TheHost().wine) GTEST_SKIP() << "a Windows session's end";
    HostTest::SetUp();
  }
};

// The run's prefix with Wine's null window driver, made (once) beside the run's own: there
// windows can be made and sent messages without a display. Empty when it cannot be made.
std::string NullDriverPrefix(const HostTools& h) {
  const std::string prefix = h.winePrefix + "-windows";
  const std::string marker = prefix + "/null-window-driver";
  if (Exists(marker)) return prefix;
  const std::string env = "WINEPREFIX='" + prefix + "' ";
  const std::string make = env + "bash '" + std::string(E2E_WINE_PREFIX_SCRIPT) + "' '" + prefix + "' >/dev/null 2>&1";
  const std::string driver = env + "bash '" + h.wineRun +
                             "' reg add 'HKCU\\Software\\Wine\\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1";
  // The server reads the driver setting when it starts the desktop: a new one does.
  const std::string restart = env + "wineserver -k >/dev/null 2>&1; " + env + "wineserver -w >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0 || std::system(driver.c_str()) != 0) return std::string();
  (void)!std::system(restart.c_str());
  WriteFile(marker, "Graphics=null\n");
  return prefix;
}

TEST_F(EndSession, LogOffWhileTheChildRunsIsLoggedAndTheChildsEndWaitedFor) {
  HostTools h = TheHost();
  h.winePrefix = NullDriverPrefix(h);
  ASSERT_FALSE(h.winePrefix.empty()) << "no prefix with a window driver";
  Kit kit(h);
  kit.WriteChildIni();
  const std::string ready = kit.sandbox() + "/ready";
  const std::string driver = std::filesystem::path(h.child).parent_path().string() + "/win_driver.exe";
  std::vector<std::string> argv = {"/bin/bash", h.wineRun, driver, "session", h.HostPath(ready), "logoff",
                                   h.HostPath(kit.launcher())};
  for (const std::string& a : kit.LogArgs()) argv.push_back(a);
  EnvList env = kit.BaseEnv();
  for (const auto& kv : EnvList{{"CHILD_QUIET", "1"}, {"CHILD_EXIT", "3010"}, {"CHILD_SLEEP_MS", "1500"},
                                {"CHILD_READY", h.HostPath(ready)}}) {
    env.push_back(kv);
  }
  Process p(argv, kit.caller(), env);
  const int status = p.Wait(120000);
  Outcome o;
  kit.ReadLog(kit.logFile(), &o);
  EXPECT_EQ(p.out().find("window=none"), std::string::npos) << "the launcher has no window: " << p.out();
  EXPECT_NE(p.out().find("WM_QUERYENDSESSION=1"), std::string::npos) << "the session may end: " << p.out();
  EXPECT_EQ(status, 3010 & 0xFF) << "the child's status, as a POSIX caller sees it";
  std::string missing;
  EXPECT_TRUE(ContainsInOrder(o.entries,
                              {"INFO: ExeProc::EndSession=WM_QUERYENDSESSION log-off",
                               "INFO: ExeProc::EndSession=WM_ENDSESSION log-off",
                               "INFO: ExeProc::ExeandDisplay::GetExitCodeProcess=3010", "INFO: Launcher::main=3010"},
                              &missing))
      << missing << "\n"
      << ::testing::PrintToString(o);
  int exits = 0;
  for (const std::string& e : o.entries) exits += e.rfind("INFO: ExeProc::ExeandDisplay::GetExitCodeProcess", 0) == 0;
  EXPECT_EQ(exits, 1) << "the child's end is logged once";
}

}  // namespace
