// A kit may name a program in the Windows system folder (a runtime installed there, or a
// bare name found there). The launcher must start the system's own program: on 64-bit
// Windows the 64-bit one, even from the x86 launcher, to which WOW64 shows the 32-bit copy
// under the same name; on 32-bit Windows there is only the 32-bit one. The system's
// command processor tells which one ran.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_harness.h"

using namespace e2e;

namespace {

TEST(E2ESystemFolder, KitNamingTheSystemFolderStartsTheSystemsOwnProgram) {
  const HostTools& host = TheHost();
  if (!host.wine) GTEST_SKIP() << "a Windows system folder";
  const std::string missing = Missing(host);
  if (!missing.empty()) GTEST_SKIP() << "E2E-SKIP: " << host.name << " host not built (" << missing << ")";
  const std::string want = host.platform == "wx6" ? "AMD64" : "x86";
  const char* const programs[] = {"C:\\Windows\\System32\\cmd.exe", "cmd.exe"};
  for (const char* program : programs) {
    SCOPED_TRACE(program);
    Kit kit(host);
    kit.WriteIni("[" + host.platform + "]\nlaunchercmd=" + program +
                 "\nlauncherargs=/c echo %PROCESSOR_ARCHITECTURE%\n");
    Outcome o = kit.Run(kit.LogArgs());
    EXPECT_EQ(o.status, 0);
    ASSERT_FALSE(o.out.empty());
    // The rest of the launcher's command text follows the echo.
    EXPECT_EQ(o.out[0].substr(0, o.out[0].find(' ')), want) << o.out[0];
  }
}

}  // namespace
