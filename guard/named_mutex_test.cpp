#include "guard/named_mutex.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "guard/guard_test_support.h"
#include "log/logger.h"

using guard_test::HeldElsewhere;
using guard_test::ProbeElsewhere;
using guard_test::ProtocolName;
using guard_test::Unique;

namespace {

TEST(LockFileName, OnlyPlainBytesStay) {
  const std::pair<std::string, std::string> cases[] = {
      {"kit", "kit"},
      {"a.b_c-9", "a.b_c-9"},
      {"Kit", "%4Bit"},
      {"9075CDB8-D9F1-46dc-BCBF-F7E465A9A630kit",
       "9075%43%44%428-%449%461-46dc-%42%43%42%46-%467%45465%419%41630kit"},
      {"../../etc/x", "..%2F..%2Fetc%2Fx"},
      {"a b%", "a%20b%25"},
      {"\\c:", "%5Cc%3A"},
      {"\xe4\x81", "%E4%81"},
      {std::string("a\0b", 3), "a%00b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(NamedMutex::LockFileName(c.first), c.second);
  }
}

class NamedMutexTest : public testing::Test {
 protected:
  guard_test::PrivateLockFolder folder_;
  std::string name_ = ProtocolName(Unique());
};

// The object lives while any process has a handle to it, and no longer.
TEST_F(NamedMutexTest, ExistsWhileAnyHandleIsOpen) {
  unsigned status = 99;
  NamedMutex::Handle* first = NamedMutex::Create(name_, true, &status);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(ProbeElsewhere(name_), 183u);

  NamedMutex::Handle* second = NamedMutex::Create(name_, false, &status);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(status, 183u);
  NamedMutex::Close(first);
  EXPECT_EQ(ProbeElsewhere(name_), 183u);  // the second handle keeps it
  NamedMutex::Close(second);
  EXPECT_EQ(ProbeElsewhere(name_), 0u);
  NamedMutex::Close(nullptr);
}

TEST_F(NamedMutexTest, HeldByAnotherProcessUntilItDies) {
  HeldElsewhere holder({name_});
  ASSERT_EQ(holder.statuses, std::vector<unsigned long>{0});
  unsigned status = 0;
  NamedMutex::Handle* joined = NamedMutex::Create(name_, false, &status);
  EXPECT_EQ(status, 183u);
  holder.Kill();
  EXPECT_EQ(ProbeElsewhere(name_), 183u);  // still ours
  NamedMutex::Close(joined);
  EXPECT_EQ(ProbeElsewhere(name_), 0u);
}

// A look answers as a probe would, yet creates, holds and locks nothing: afterwards the
// name is as free as before, and a holder that has gone is gone for the look too (its
// lock file on POSIX outlives it).
TEST_F(NamedMutexTest, LookAnswersAsAProbeAndTakesNothing) {
  EXPECT_EQ(NamedMutex::Look(name_), 0u);
#ifndef _WIN32
  EXPECT_TRUE(std::filesystem::is_empty(folder_.path())) << "no lock file made";
#endif
  HeldElsewhere holder({name_});
  EXPECT_EQ(NamedMutex::Look(name_), 183u);
  holder.Kill();
  EXPECT_EQ(NamedMutex::Look(name_), 0u);
  EXPECT_EQ(ProbeElsewhere(name_), 0u) << "nothing of the look holds it";
}

TEST_F(NamedMutexTest, NamesDifferingInCaseAreApart) {
  HeldElsewhere holder({name_ + "Kit"});
  EXPECT_EQ(ProbeElsewhere(name_ + "kit"), 0u);
  EXPECT_EQ(ProbeElsewhere(name_ + "Kit"), 183u);
}

#ifndef _WIN32
namespace fs = std::filesystem;

TEST_F(NamedMutexTest, NamesStayInsideTheLockFolder) {
  testing_support::TempDir outside;
  std::string name = "../" + fs::path(outside.path()).filename().string() + "/x";
  unsigned status = 99;
  NamedMutex::Handle* h = NamedMutex::Create(name, false, &status);
  EXPECT_EQ(status, 0u);
  NamedMutex::Close(h);
  EXPECT_TRUE(fs::is_empty(outside.path()));
  EXPECT_TRUE(fs::exists(fs::path(folder_.path()) / NamedMutex::LockFileName(name)));
  for (const char* bad : {".", ".."}) {
    EXPECT_EQ(NamedMutex::Create(bad, false, &status), nullptr);
    EXPECT_NE(status, 0u);
    EXPECT_NE(status, 183u);
  }
}

TEST(NamedMutexFolder, FolderOpenToOthersIsRefusedAndLogged) {
  testing_support::TempDir dir;
  chmod(dir.path().c_str(), 0755);
  testing_support::ScopedEnv env("XDG_RUNTIME_DIR", dir.path().c_str());
  testing_support::LogCapture log;
  unsigned status = 0;
  EXPECT_EQ(NamedMutex::Create(ProtocolName(Unique()), false, &status), nullptr);
  EXPECT_EQ(status, static_cast<unsigned>(EACCES));
  EXPECT_EQ(log.Entries(), std::vector<std::string>{"WARNING: NamedMutex::Create::folder=" + dir.path()});
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(NamedMutexFolder, WithoutRuntimeFolderAPrivateOneInTmp) {
  testing_support::ScopedEnv env("XDG_RUNTIME_DIR", nullptr);
  std::string name = ProtocolName(Unique());
  unsigned status = 99;
  NamedMutex::Handle* h = NamedMutex::Create(name, true, &status);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(ProbeElsewhere(name), 183u);
  std::string folder = "/tmp/named-mutex-" + std::to_string(geteuid());
  struct stat st;
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
  std::string file = folder + "/" + NamedMutex::LockFileName(name);
  EXPECT_TRUE(fs::exists(file));
  NamedMutex::Close(h);
  fs::remove(file);
}
#endif

}  // namespace
