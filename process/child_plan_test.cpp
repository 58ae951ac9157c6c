/*
 * Pins the start decisions as tables and single checks, without creating a process. The tables
 * feed each row to PlanStart or HandlesToInherit and compare the outcome, while the retry check
 * starts from the flags PlanStart really returns, so the two functions are tested as a pair.
 * Handles and error codes are plain numbers, which lets the Windows rules be checked on any host.
 */
#include "process/child_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ExeProc::Way;
namespace Flag = ExeProc::CreateFlag;

// Each row states the whole expected plan, so a change to one way of running that leaks into
// another fails here. A new StartPlan field needs a column and an expectation of its own to be
// covered.
TEST(StartPlan, EachWayStartsItsChildAsItNeeds) {
  struct Case {
    const char* name;
    Way way;
    unsigned char show;
    bool capture, inherit, waited, bound, ownGroup;
    int showWindow;
    unsigned long flags;
  } cases[] = {
      // Waited children share the launcher's console and process group (a group of their
      // own would turn Ctrl+C off in them) and start suspended until they are in the job.
      {"captured, shown", Way::kCaptured, 1, true, true, true, true, false, ExeProc::kShowWindow,
       Flag::kSuspended},
      {"captured, show flag other than 1", Way::kCaptured, 2, true, true, true, true, false,
       ExeProc::kHideWindow, Flag::kSuspended},
      {"plain", Way::kPlain, 1, false, false, true, true, false, ExeProc::kHideWindow, Flag::kSuspended},
      // The uninstall start leaves the console, the process group and, where it may, the job.
      {"detached", Way::kDetached, 1, false, false, false, false, true, ExeProc::kHideWindow,
       Flag::kDetachedProcess | Flag::kNewProcessGroup | Flag::kBreakawayFromJob},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message; EXPECT checks do not stop the loop, so several rows may
    // fail in one run.
    SCOPED_TRACE(c.name);
    ExeProc::StartPlan plan = ExeProc::PlanStart(c.way, c.show);
    EXPECT_EQ(plan.captureOutput, c.capture);
    EXPECT_EQ(plan.inheritHandles, c.inherit);
    EXPECT_EQ(plan.waited, c.waited);
    EXPECT_EQ(plan.bound, c.bound);
    EXPECT_EQ(plan.ownConsoleGroup, c.ownGroup);
    // A show flag of 2 must give the hidden window: only exactly 1 shows it, not any nonzero
    // value.
    EXPECT_EQ(plan.showWindow, c.showWindow);
    EXPECT_EQ(plan.creationFlags, c.flags);
  }
}

TEST(StartPlan, DetachedStartLeavesTheJobOnlyWhereItMay) {
  const unsigned long first = ExeProc::PlanStart(Way::kDetached, 0).creationFlags;
  EXPECT_TRUE(ExeProc::RetryWithoutBreakaway(first, 5)) << "a job that forbids leaving it";
  EXPECT_FALSE(ExeProc::RetryWithoutBreakaway(first, 2)) << "a program that does not exist";
  // Clearing the flag by mask gives what a second attempt would carry; the same error 5 must then
  // not ask for another try.
  EXPECT_FALSE(ExeProc::RetryWithoutBreakaway(first & ~Flag::kBreakawayFromJob, 5)) << "the second attempt";
}

TEST(StartPlan, InheritedHandlesAreListedOnceAndOnlyRealOnes) {
  // All bits set, the integer form of INVALID_HANDLE_VALUE at whatever width the host's pointers
  // have.
  const std::uintptr_t invalid = ~std::uintptr_t(0);
  struct Case {
    const char* name;
    std::vector<std::uintptr_t> given;  // input, output, error
    std::vector<std::uintptr_t> want;
  } cases[] = {
      {"output and error the same pipe, no input", {0, 0x44, 0x44}, {0x44}},
      {"input passed too", {0x48, 0x44, 0x44}, {0x48, 0x44}},
      {"invalid handle left out", {invalid, 0x44, 0x4c}, {0x44, 0x4c}},
      {"Windows 7 console pseudo-handles left out", {0x3, 0x7, 0x44}, {0x44}},
      {"nothing to inherit", {0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An initializer list cannot be built from a vector, so the entries are named one by one and
    // each row must give exactly three. The comparison also fixes the order: handles stay as first
    // seen.
    EXPECT_EQ(ExeProc::HandlesToInherit({c.given[0], c.given[1], c.given[2]}), c.want);
  }
}

TEST(StartPlan, ResultsPassTheChildsStatusOn) {
  // Above the int range the value wraps by 2^32: 3221225477 - 4294967296 = -1073741819.
  EXPECT_EQ(ExeProc::ResultOfExitCode(3221225477UL), -1073741819);  // 0xC0000005
  EXPECT_EQ(ExeProc::ResultOfExitCode(3221225786UL), -1073741510);  // 0xC000013A, ended by Ctrl+C
  EXPECT_EQ(ExeProc::ResultOfExitCode(4294967295UL), -1);
  EXPECT_EQ(ExeProc::ResultOfExitCode(7), 7);
  // Without a signal the number is the exit code and nothing is added.
  EXPECT_EQ(ExeProc::ResultOfWaitStatus(false, 7), 7);
  EXPECT_EQ(ExeProc::ResultOfWaitStatus(true, 2), 130);  // ended by SIGINT
  EXPECT_EQ(ExeProc::ResultOfWaitStatus(true, 15), 143);
}

}  // namespace
