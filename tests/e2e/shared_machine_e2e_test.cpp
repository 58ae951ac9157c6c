// End-to-end tests of what a run gives its child and how it meets what others on the
// machine made, on the host chosen on the command line: the captured run's output pipe,
// the captured child's standard input, and a relative log path in a current folder that
// was removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "config/data_control.h"
#include "tests/e2e/e2e_harness.h"

using namespace e2e;

namespace {

using SharedMachineE2E = HostTest;

// Pipe names are machine-wide: anyone may make the names a launcher's output pipe would
// take, before the launcher does. The run passes them over and ends with its child's
// status, where a name of its process id and a count made every captured run end with -1.
TEST_F(SharedMachineE2E, CapturedRunPassesOverOutputPipeNamesMadeFirst) {
  if (!host_.wine) GTEST_SKIP() << "Windows named pipes";
  const std::string driver = std::filesystem::path(host_.child).parent_path().string() + "/win_driver.exe";
  Kit kit(host_);
  kit.WriteChildIni();
  std::vector<std::string> argv = {"/bin/bash", host_.wineRun, driver, "squat", host_.HostPath(kit.launcher())};
  for (const std::string& a : kit.LogArgs()) argv.push_back(a);
  EnvList env = kit.BaseEnv();
  env.push_back({"CHILD_EXIT", "7"});
  Process p(argv, kit.caller(), env);
  EXPECT_EQ(p.Wait(), 7) << p.err();
  EXPECT_NE(p.out().find("cwd="), std::string::npos) << "the child's output reaches the console: " << p.out();
  Outcome o;
  kit.ReadLog(kit.logFile(), &o);
  EXPECT_FALSE(HasScope(o.entries, "ERROR: ExeProc::ExeandDisplay::CreatePipe"));
  EXPECT_TRUE(Has(o.entries, "INFO: ExeProc::ExeandDisplay::GetExitCodeProcess=7"));
}

// A captured child that reads its standard input (a wizard asking, Java's System.in) gets
// end of file at once on both hosts: Windows' null device, POSIX's /dev/null. An empty
// handle would fail the read with ERROR_INVALID_HANDLE ("The handle is invalid").
TEST_F(SharedMachineE2E, CapturedChildReadsEndOfFileFromItsInput) {
  Kit kit(host_);
  kit.WriteChildIni();
  std::unique_ptr<Process> p(kit.Start({}, {{"CHILD_STDIN", "1"}, {"CHILD_QUIET", "1"}, {"CHILD_EXIT", "3"}}));
  EXPECT_EQ(p->Wait(), 3) << p->err();
  EXPECT_NE(p->out().find("stdin=end 0"), std::string::npos) << p->out();
  const Outcome o = kit.Collect(*p);
  EXPECT_FALSE(HasScope(o.entries, "WARNING: ExeProc::ExeandDisplay::CreateFile::NUL"));
}

// Started in a folder that was removed meanwhile (a script's temporary folder), a relative
// `-applogloc` has no full path: the run stops with -1 and says the current folder is
// gone, not that the path is too long.
TEST_F(SharedMachineE2E, RelativeLogPathInARemovedFolderSaysTheFolderIsGone) {
  if (host_.wine) GTEST_SKIP() << "a Windows full path is made from the current folder's name alone";
  Kit kit(host_);
  kit.WriteChildIni();
  const std::string gone = kit.MakeDir("gone");
  Process p({"/bin/sh", "-c", "cd \"$1\" && rmdir \"$1\" && exec \"$0\" -applogloc run.log", kit.launcher(), gone},
            kit.caller(), kit.BaseEnv());
  EXPECT_EQ(p.Wait(), 255) << "-1 as the low eight bits";
  EXPECT_EQ(p.out(), "") << "no child started";
  const std::vector<std::string> err = Lines(p.err());
  ASSERT_EQ(err.size(), 1u) << p.err();
  EXPECT_EQ(err[0], "setup_console: " + LogPathUnresolvedText("run.log", false) + " (status -1)");
  EXPECT_NE(err[0].find("the current folder is gone"), std::string::npos) << err[0];
}

}  // namespace
