// End-to-end: a log tells which launcher wrote it. The entry right after each run's header
// is the launcher's version, the one of the Windows file properties and of
// "kitcheck --version". Runs on the host chosen by "--host=".
#include <gtest/gtest.h>

#include "launcher_version.h"
#include "tests/e2e/e2e_harness.h"

using namespace e2e;

namespace {

class Version : public HostTest {};

TEST_F(Version, EntryRightAfterTheHeader) {
  Kit kit(TheHost());
  kit.WriteChildIni();
  for (int run = 0; run < 2; ++run) ASSERT_EQ(kit.Run(kit.LogArgs()).status, 0);
  // Two runs appended to one log: each header is followed by a time line and the entry.
  std::vector<std::string> lines = Lines(ReadFile(kit.logFile()));
  int headers = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("Launcher started", 0) != 0) continue;
    ++headers;
    // The header's path and log file lines, the entry's time line, the entry.
    ASSERT_LT(i + 4, lines.size());
    EXPECT_EQ(lines[i + 4], "INFO: Launcher::version=" LAUNCHER_VERSION);
  }
  EXPECT_EQ(headers, 2);
}

}  // namespace
