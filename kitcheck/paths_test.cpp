/*
 * Pins the path rules with literal inputs and results, so the cases need no such files or folders
 * and give the same answers on either host.
 */
#include "kitcheck/paths.h"

#include <gtest/gtest.h>

namespace {

TEST(KitPaths, WindowsFullPathFollowsGetFullPathName) {
  // The rows reach each way of joining: relative, rooted, on cwd's drive, on another drive, and
  // already full. In "//x/.." the ".." stands where the share's name belongs, so it becomes part
  // of the root and is not folded.
  const struct {
    const char* path;
    const char* cwd;
    const char* want;
  } cases[] = {
      {"setup.ini", "Z:\\tmp\\kit", "Z:\\tmp\\kit\\setup.ini"},
      {"sub/../a.ini", "Z:\\tmp\\kit", "Z:\\tmp\\kit\\a.ini"},
      {"C:/jre/bin/java.exe", "Z:\\tmp", "C:\\jre\\bin\\java.exe"},
      {"\\x\\y", "D:\\work", "D:\\x\\y"},
      {"c:rel", "C:\\work", "C:\\work\\rel"},
      {"D:rel", "C:\\work", "D:\\rel"},
      {"..\\..\\..", "C:\\a", "C:\\"},
      {"kit\\", "C:\\a", "C:\\a\\kit\\"},
      {"name. . ", "C:\\a", "C:\\a\\name"},
      {"\\\\server\\share\\x\\..\\y", "C:\\a", "\\\\server\\share\\y"},
      {"x", "\\\\server\\share\\dir", "\\\\server\\share\\dir\\x"},
      {"\\\\server\\share", "C:\\a", "\\\\server\\share"},
      {"\\\\server\\share\\..", "C:\\a", "\\\\server\\share\\"},
      // A share path cut short is left as it is, as the system leaves it.
      {"\\\\server", "C:\\a", "\\\\server"},
      {"\\\\server\\", "C:\\a", "\\\\server\\"},
      {"\\\\", "C:\\a", "\\\\"},
      {"//x/..", "C:\\a", "\\\\x\\.."},
      {"", "C:\\a", ""},
  };
  for (const auto& c : cases) {
    // All rows share one assertion, so the trace tells which path failed.
    SCOPED_TRACE(c.path);
    EXPECT_EQ(KitPaths::WinFullPath(c.path, c.cwd), c.want);
  }
  // Like the system's answer into a buffer of 260 characters: nothing when it does not fit.
  EXPECT_EQ(KitPaths::WinFullPath(std::string(255, 'a'), "C:\\kit"), "");
  // "C:\kit\" adds 7 characters: 250 make 257, which fits, while the 255 above make 262.
  EXPECT_EQ(KitPaths::WinFullPath(std::string(250, 'a'), "C:\\kit").size(), 257u);
}

TEST(KitPaths, PosixFullPathIsLexical) {
  // "../../.." climbs past the root and stays at "/"; "C:\x" is a single relative name here, as
  // the backslash separates nothing.
  const struct {
    const char* path;
    const char* cwd;
    const char* want;
  } cases[] = {
      {"setup.ini", "/tmp/kit", "/tmp/kit/setup.ini"},
      {"../x/./y", "/tmp/kit", "/tmp/x/y"},
      {"/a//b/", "/tmp", "/a/b/"},
      {"../../..", "/tmp", "/"},
      {"C:\\x", "/tmp", "/tmp/C:\\x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(KitPaths::PosixFullPath(c.path, c.cwd), c.want);
  }
}

TEST(KitPaths, PathsBetweenNotations) {
  EXPECT_EQ(KitPaths::WineView("/tmp/kit/setup.exe"), "Z:\\tmp\\kit\\setup.exe");
  std::string posix;
  // ASSERT stops the test on failure, since posix would otherwise be compared with a value left
  // from an earlier call.
  ASSERT_TRUE(KitPaths::FromWineView("z:\\tmp\\kit", &posix));
  EXPECT_EQ(posix, "/tmp/kit");
  ASSERT_TRUE(KitPaths::FromWineView("Z:\\", &posix));
  EXPECT_EQ(posix, "/");
  EXPECT_FALSE(KitPaths::FromWineView("C:\\kit", &posix)) << "only drive Z shows this machine's files";
  EXPECT_FALSE(KitPaths::FromWineView("\\\\server\\share", &posix));

  ASSERT_TRUE(KitPaths::PosixViewOf("C:\\kits\\x", &posix));
  EXPECT_EQ(posix, "/kits/x");
  EXPECT_EQ(KitPaths::OnDrive("C:", "/kits/x"), "C:\\kits\\x");

  EXPECT_TRUE(KitPaths::IsSymbolic("%USERPROFILE%\\AppData", true));
  // A leading "%" is not enough; the whole listed name must match. "$HOME" below fails because the
  // flag selects the Windows list.
  EXPECT_FALSE(KitPaths::IsSymbolic("%x", true));
  EXPECT_TRUE(KitPaths::IsSymbolic("$HOME/.local", false));
  EXPECT_FALSE(KitPaths::IsSymbolic("$HOME", true));
}

}  // namespace
