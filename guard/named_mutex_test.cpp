#include "guard/named_mutex.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "env/mbcs.h"
#include "guard/sha256.h"
#include "log/logger.h"
#include "tests/support/guard_test_support.h"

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

// A name whose encoding passes the limit keeps a readable start, never half an escape,
// then "~" and the digest of the whole name: it fits, and names that differ only past
// the cut stay apart.
TEST(LockFileName, LongNamesGetADigestAndFit) {
  const std::string prefix = "9075CDB8-D9F1-46dc-BCBF-F7E465A9A630";
  struct Case {
    std::string name;
    std::size_t max;
    std::size_t keep;  // bytes of the encoded name kept before "~"
  };
  const Case cases[] = {
      {prefix + std::string(300, 'a'), 255, 190},
      {prefix + std::string(256 - 62, 'a'), 255, 190},                 // encodes to 256: one too many
      {std::string(189, 'a') + "K" + std::string(99, 'x'), 255, 189},  // the cut falls after "%"
      {std::string(188, 'a') + "K" + std::string(99, 'x'), 255, 188},  // ... after "%4"
      {std::string(187, 'a') + "K" + std::string(99, 'x'), 255, 190},  // ... after "%4B": kept whole
      {std::string(100, 'b'), 80, 15},                                 // a file system with shorter names
      {std::string(100, 'b'), 60, 0},                                  // the digest alone does not fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    std::string file = NamedMutex::LockFileName(c.name, c.max);
    std::string encoded = NamedMutex::LockFileName(c.name, 100000);
    EXPECT_EQ(file, encoded.substr(0, c.keep) + "~" + Sha256::Hex(c.name));
    EXPECT_LE(file.size(), std::max<std::size_t>(c.max, 65));
    EXPECT_EQ(encoded.find('~'), std::string::npos);
  }
  const std::string fits = prefix + std::string(255 - 62, 'a');
  EXPECT_EQ(NamedMutex::LockFileName(fits), NamedMutex::LockFileName(fits, 100000)) << "fits: kept as it is";
  const std::string longer = prefix + std::string(300, 'a');
  EXPECT_NE(NamedMutex::LockFileName(longer + "x"), NamedMutex::LockFileName(longer + "y"));
  EXPECT_NE(NamedMutex::LockFileName(longer + "x"), NamedMutex::LockFileName(longer + "X"));
}

// The object name of a protocol name: a backslash escaped, a name longer than the system
// takes shortened to a start and the digest; every other name as it stands.
TEST(ObjectName, EveryProtocolNameIsAnObjectName) {
  const std::string prefix = "9075CDB8-D9F1-46dc-BCBF-F7E465A9A630";
  const std::string digestOf300 = "~" + Sha256::Hex(prefix + std::string(300, 'a'));
  struct Case {
    std::string name, want;
  };
  const Case cases[] = {
      {prefix + "kit", prefix + "kit"},
      {prefix + "a b%5c.!", prefix + "a b%5c.!"},  // lower case: never an escape
      {prefix + "global\\x", prefix + "global%5Cx"},
      {prefix + "x\\y\\", prefix + "x%5Cy%5C"},
      {prefix + "\xfc\xe9", prefix + "\xfc\xe9"},
      {prefix + std::string(223, 'a'), prefix + std::string(223, 'a')},  // 259: taken as it is
      {prefix + std::string(224, 'a'), prefix + std::string(194 - 36, 'a') + "~" +
                                           Sha256::Hex(prefix + std::string(224, 'a'))},
      {prefix + std::string(300, 'a'), prefix + std::string(194 - 36, 'a') + digestOf300},
      // The cut never splits an escape.
      {prefix + std::string(157, 'a') + std::string(60, '\\'),
       prefix + std::string(157, 'a') + "~" + Sha256::Hex(prefix + std::string(157, 'a') + std::string(60, '\\'))},
      {prefix + std::string(155, 'a') + std::string(60, '\\'),
       prefix + std::string(155, 'a') + "%5C~" +
           Sha256::Hex(prefix + std::string(155, 'a') + std::string(60, '\\'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = NamedMutex::ObjectName(c.name);
    EXPECT_EQ(got, c.want);
    EXPECT_LE(got.size(), NamedMutex::kObjectNameMax);
    EXPECT_EQ(got.find('\\'), std::string::npos);
  }
  // Names that differ past the cut stay apart.
  EXPECT_NE(NamedMutex::ObjectName(prefix + std::string(300, 'a') + "x"),
            NamedMutex::ObjectName(prefix + std::string(300, 'a') + "y"));
  // A double-byte character is kept whole, its trail byte "\\" no separator.
  EXPECT_EQ(NamedMutex::ObjectName("a\x95\x5C"), Mbcs::IsLead(Mbcs::Active(), '\x95') ? "a\x95\x5C" : "a\x95%5C");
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

#ifdef _WIN32
// Every program of the family, elevated or not, may open a mutex made here: everyone
// gets every right a mutex has, under a low mandatory label.
TEST_F(NamedMutexTest, MadeWithSecurityEveryProgramMayOpen) {
  unsigned status = 99;
  NamedMutex::Handle* own = NamedMutex::Create(name_, true, &status);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(status, 0u);
  HANDLE query = OpenMutexA(READ_CONTROL, FALSE, name_.c_str());
  ASSERT_NE(query, nullptr) << GetLastError();
  char buffer[1024];
  DWORD needed = 0;
  ASSERT_TRUE(GetKernelObjectSecurity(query, DACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION, buffer,
                                      sizeof buffer, &needed))
      << GetLastError();
  char* text = nullptr;
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(
      buffer, SDDL_REVISION_1, DACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION, &text, nullptr));
  std::string sddl = text;
  LocalFree(text);
  CloseHandle(query);
  const std::string dacl = "D:(A;;0x1f0001;;;WD)";
  EXPECT_EQ(sddl.substr(0, dacl.size()), dacl);
  // Wine keeps no label; Windows from Vista on keeps the low one.
  std::string label = sddl.substr(std::min(dacl.size(), sddl.size()));
  EXPECT_TRUE(label.empty() || label == "S:(ML;;NW;;;LW)") << sddl;
  EXPECT_EQ(ProbeElsewhere(name_), 183u);
  NamedMutex::Close(own);
}
#endif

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

// A folder that others may enter, or that is not the account's, is refused (logged), and
// nothing is made in it; a probe there gets no answer.
TEST(NamedMutexFolder, FolderOpenToOthersIsRefusedAndLogged) {
  testing_support::TempDir dir;
  chmod(dir.path().c_str(), 0755);
  testing_support::TempDir legacy;
  chmod(legacy.path().c_str(), 0700);
  NamedMutex::LockPlaces places;
  places.own = {dir.path(), static_cast<unsigned long>(geteuid())};
  places.legacy = {legacy.path(), static_cast<unsigned long>(geteuid())};
  NamedMutex::UseLockPlaces(&places);
  testing_support::LogCapture log;
  const std::string name = ProtocolName(Unique());
  unsigned status = 0;
  NamedMutex::Handle* h = NamedMutex::Create(name, false, &status);
  EXPECT_EQ(status, static_cast<unsigned>(EACCES));
  EXPECT_EQ(log.Entries(), std::vector<std::string>{"WARNING: NamedMutex::Create::folder=" + dir.path()});
  EXPECT_TRUE(fs::is_empty(dir.path()));
  NamedMutex::Close(h);
  EXPECT_EQ(NamedMutex::Look(name), static_cast<unsigned>(EACCES));
  NamedMutex::UseLockPlaces(nullptr);
}

// The places follow the account alone: its home from the password database, never the
// environment's HOME, XDG_RUNTIME_DIR, TMPDIR or TMP; only the legacy place follows
// XDG_RUNTIME_DIR, as 1.0.0 launchers did.
TEST(NamedMutexFolder, PlacesFollowTheAccountNotTheEnvironment) {
  const NamedMutex::LockPlaces before = NamedMutex::SystemLockPlaces();
  EXPECT_EQ(before.own.owner, static_cast<unsigned long>(geteuid()));
  testing_support::TempDir elsewhere;
  testing_support::ScopedEnv home("HOME", elsewhere.path().c_str());
  testing_support::ScopedEnv runtime("XDG_RUNTIME_DIR", elsewhere.path().c_str());
  testing_support::ScopedEnv tmpdir("TMPDIR", elsewhere.path().c_str());
  testing_support::ScopedEnv tmp("TMP", elsewhere.path().c_str());
  const NamedMutex::LockPlaces after = NamedMutex::SystemLockPlaces();
  EXPECT_EQ(after.own.folder, before.own.folder);
  EXPECT_EQ(after.own.folder.find(elsewhere.path()), std::string::npos);
  EXPECT_EQ(after.legacy.folder, elsewhere.path());
  // Other accounts' folders are looked at by root alone, each with its owner.
  if (geteuid() != 0) {
    EXPECT_TRUE(after.others.empty());
  }
  for (const NamedMutex::LockPlace& other : after.others) {
    EXPECT_NE(other.folder, after.own.folder);
    EXPECT_NE(other.owner, 0u) << other.folder;
  }
}

TEST(NamedMutexFolder, WhereEachPlaceIs) {
  EXPECT_EQ(NamedMutex::AccountLockFolder(1000, "/home/ann", true), "/home/ann/.named-mutex");
  EXPECT_EQ(NamedMutex::AccountLockFolder(1000, "/home/ann/", true), "/home/ann/.named-mutex");
  EXPECT_EQ(NamedMutex::AccountLockFolder(0, "/", true), "/.named-mutex");
  EXPECT_EQ(NamedMutex::AccountLockFolder(1000, "/nonexistent", false), "/tmp/named-mutex-1000");
  EXPECT_EQ(NamedMutex::LegacyLockFolder(1000, "/run/user/1000"), "/run/user/1000");
  EXPECT_EQ(NamedMutex::LegacyLockFolder(1000, "relative"), "/tmp/named-mutex-1000");
  EXPECT_EQ(NamedMutex::LegacyLockFolder(1000, nullptr), "/tmp/named-mutex-1000");
}

// A holder is seen through its lock file alone: a handle of this launcher holds an
// open-file-description lock there, and a flock in the legacy place, where a 1.0.0
// launcher looks; a 1.0.0 launcher's flock in the legacy place is seen too.
TEST_F(NamedMutexTest, HoldsInBothPlacesAndSeesAnOldHolder) {
  unsigned status = 99;
  NamedMutex::Handle* h = NamedMutex::Create(name_, true, &status);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(status, 0u);
  const std::string own = folder_.path() + "/" + NamedMutex::LockFileName(name_);
  const std::string legacy = folder_.legacy() + "/" + NamedMutex::LockFileName(name_);
  int fd = open(own.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  struct flock query = {};
  query.l_type = F_WRLCK;
  ASSERT_EQ(fcntl(fd, F_OFD_GETLK, &query), 0);
  EXPECT_EQ(query.l_type, F_RDLCK) << "a shared open-file-description lock";
  close(fd);
  fd = open(legacy.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0) << "a flock in the legacy place";
  close(fd);
  NamedMutex::Close(h);
  EXPECT_EQ(ProbeElsewhere(name_), 0u);

  // An old launcher: a shared flock in the legacy place only.
  fd = open(legacy.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_SH), 0);
  EXPECT_EQ(ProbeElsewhere(name_), 183u);
  EXPECT_EQ(NamedMutex::Look(name_), 183u);
  close(fd);
  EXPECT_EQ(NamedMutex::Look(name_), 0u);
}

// Started with its standard descriptors closed, a process's lock files and folders
// never take 0, 1 or 2: the child's output would land in them.
TEST_F(NamedMutexTest, DescriptorsStayAboveStandardError) {
  int saved[3];
  for (int i = 0; i < 3; ++i) saved[i] = fcntl(i, F_DUPFD_CLOEXEC, 10);
  for (int i = 0; i < 3; ++i) close(i);
  unsigned status = 99;
  NamedMutex::Handle* h = NamedMutex::Create(name_, true, &status);
  const unsigned looked = NamedMutex::Look(name_ + "x");
  bool free[3];
  for (int i = 0; i < 3; ++i) free[i] = fcntl(i, F_GETFD) < 0;
  NamedMutex::Close(h);
  for (int i = 0; i < 3; ++i) {
    dup2(saved[i], i);
    close(saved[i]);
  }
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(looked, 0u);
  EXPECT_TRUE(free[0] && free[1] && free[2]) << free[0] << free[1] << free[2];
}
#endif

}  // namespace
