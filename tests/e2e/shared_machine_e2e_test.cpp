// End-to-end tests of what a run gives its child and leaves on the machine, on the host
// chosen on the command line: the captured child's standard input, and the clean-up
// script's access list.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/e2e/e2e_harness.h"

using namespace e2e;

namespace {

using SharedMachineE2E = HostTest;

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

}  // namespace
