/*
 * Checks the redirection decision with made-up probes and, on Windows, its effect on real files.
 * The second test reads the machine type of cmd.exe before, during and after AroundChildCreation,
 * so a change of view shows as a change of number. It needs two environment variables that
 * describe the system and is skipped without them.
 */
#include "process/wow64_redirection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

Host::PlatformProbe Answered(bool wow64) {
  Host::PlatformProbe p;
  p.kernelLoaded = p.entryPresent = p.querySucceeded = true;
  p.is64BitOs = p.wow64 = wow64;
  return p;
}

TEST(Wow64Redirection, TurnedOffOnlyForA32BitBuildUnderWow64) {
  Host::PlatformProbe failed = Answered(true);
  // wow64 stays true here, so only the failed query can make the answer false.
  failed.querySucceeded = false;
  Host::PlatformProbe noEntry;
  noEntry.kernelLoaded = true;
  Host::PlatformProbe native64 = Answered(false);
  // Answered(false) cleared this too; a 64-bit program on 64-bit Windows has it set without
  // running under WOW64.
  native64.is64BitOs = true;
  struct Case {
    const char* name;
    int bits;
    Host::PlatformProbe probe;
    bool off;
  } cases[] = {
      {"x86 build on 64-bit Windows", 32, Answered(true), true},
      {"x86 build on 32-bit Windows", 32, Answered(false), false},
      {"x86 build, WOW64 query failed", 32, failed, false},
      {"x86 build, no WOW64 query", 32, noEntry, false},
      {"x64 build", 64, native64, false},
      {"x64 build, whatever the query says", 64, Answered(true), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Wow64Redirection::TurnOffForChild(c.bits, c.probe), c.off);
  }
}

#ifdef _WIN32
// The machine field of a program's PE header, read through this thread's view of the
// file system: 0x8664 for x64, 0x14c for x86, 0 when unreadable.
unsigned MachineOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char dos[64] = {0};
  if (!in.read(reinterpret_cast<char*>(dos), sizeof dos)) return 0;
  // The PE header's offset, little-endian at byte 60: 80 00 00 00 in hexadecimal gives 128. The
  // top byte is widened first so that its shift cannot overflow an int.
  const unsigned long peAt =
      dos[60] | dos[61] << 8 | dos[62] << 16 | static_cast<unsigned long>(dos[63]) << 24;
  unsigned char pe[6] = {0};
  if (!in.seekg(peAt) || !in.read(reinterpret_cast<char*>(pe), sizeof pe)) return 0;
  // The machine field follows the four signature bytes, low byte first: 0x64, 0x86 gives 0x8664.
  return pe[4] | pe[5] << 8;
}

// On 64-bit Windows the system folder holds 64-bit programs; a 32-bit process sees them
// only while redirection is off, and only for the creation.
TEST(Wow64Redirection, TheChildsCreationSeesTheSystemsOwnFolder) {
  const char* platform = std::getenv("LAUNCHER_TEST_PLATFORM");
  const char* wow64 = std::getenv("LAUNCHER_TEST_WOW64");
  if (!platform || !wow64)
    GTEST_SKIP() << "the run names no system (LAUNCHER_TEST_PLATFORM, LAUNCHER_TEST_WOW64)";
  char windows[MAX_PATH] = {0};
  ASSERT_NE(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  const std::string cmd = std::string(windows) + "\\System32\\cmd.exe";
  const unsigned systems = std::string(platform) == "wx6" ? 0x8664 : 0x14c;
  // What this process sees outside the call: under WOW64 the x86 copy, otherwise the same program
  // as during it.
  const unsigned redirected = std::string(wow64) == "1" ? 0x14c : systems;

  EXPECT_EQ(MachineOf(cmd), redirected) << "before";
  unsigned during = 0;
  SetLastError(0);
  const bool result = Wow64Redirection::AroundChildCreation([&] {
    during = MachineOf(cmd);
    // Set after MachineOf, whose file access may change the last error; the check below needs this
    // value to outlast the switch back.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  });
  EXPECT_FALSE(result);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "the creation's own error";
  EXPECT_EQ(during, systems) << "during the creation";
  EXPECT_EQ(MachineOf(cmd), redirected) << "after: redirection is on again";
}
#endif

}  // namespace
