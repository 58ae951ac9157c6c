// End-to-end sweep of memory that runs out: a launcher built for the tests alone fails one
// allocation of its run (the first, the second, and so on, one run each) and every run
// must end, with -103 or, where that failure is handled, with the run's own status.
// Natively only: the sweep takes some hundred runs per way of running the child.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/e2e_harness.h"

using namespace e2e;

namespace {

using AllocationFailureE2E = HostTest;

TEST_F(AllocationFailureE2E, EveryFailedAllocationEndsTheRun) {
  if (host_.wine) GTEST_SKIP() << "natively only";
  struct Mode {
    const char* name;
    const char* iniLines;
    std::vector<std::string> args;
    int status;  // of the run without a failure
  } modes[] = {
      {"captured", "", {}, 7},
      {"plain", "", {"-noconsole"}, 7},
      {"detached", "AddtlArgs_1=-jar\nAddtlArgs_2=uninstall.jar\n", {}, 0},
  };
  const int kLackOfMemory = -103 & 0xff;  // as the caller sees it
  const int kSideBySide = 8;
  const int kMostAllocations = 5000;  // far more than a run makes: a sweep that never ends fails
  const int kRunTimeoutMs = 30000;    // a run that hangs is ended and named
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    Kit kit(host_);
    CopyExecutable(E2E_NATIVE_FAILING_LAUNCHER, kit.launcher());
    kit.WriteChildIni(mode.iniLines);
    int reached = 0;  // the first allocation number the run never came to
    for (int first = 1; reached == 0 && first <= kMostAllocations; first += kSideBySide) {
      std::vector<std::unique_ptr<Process>> runs;
      for (int n = first; n < first + kSideBySide; ++n) {
        const std::string tag = std::to_string(n);
        const std::vector<std::string> args =
            Concat({"-applogloc", kit.sandbox() + "/logs/run-" + tag + ".log"}, mode.args);
        runs.emplace_back(kit.Start(args, {{"CHILD_QUIET", "1"},
                                           {"CHILD_EXIT", "7"},
                                           {"LAUNCHER_TEST_FAIL_ALLOCATION", tag},
                                           {"LAUNCHER_TEST_FAILED_MARK", kit.sandbox() + "/failed-" + tag}}));
      }
      for (int i = 0; i < kSideBySide; ++i) {
        const int n = first + i;
        const int status = runs[i]->Wait(kRunTimeoutMs);
        const bool failed = Exists(kit.sandbox() + "/failed-" + std::to_string(n));
        if (!failed) {
          if (reached == 0) reached = n;
          EXPECT_EQ(status, mode.status) << "allocation " << n << " not reached: the run's own status\n"
                                         << runs[i]->err();
        } else if (status != kLackOfMemory && status != mode.status) {
          ADD_FAILURE() << "allocation " << n << " failed: status " << status << "\n" << runs[i]->err();
        }
      }
      if (HasFailure()) return;  // one mode's first faults say enough
    }
    EXPECT_GT(reached, 50) << "the run makes its allocations";
    EXPECT_NE(reached, 0) << "the sweep came to no end";
  }
}

}  // namespace
