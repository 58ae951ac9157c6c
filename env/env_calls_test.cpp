/*
 * Checks the environment queries, and with them the host calls that restrict the library search
 * and make private folders. Most tests walk a table of cases; the decision functions get made-up
 * probes, readers and account look-ups, so those cases come out alike on any system. Others use
 * the real system, with ScopedEnv setting variables and TempDir giving a place for files. Where
 * notes matter, a NoteCapture is set up before the call and its entries are compared whole, so a
 * surplus note fails the test as a missing one does.
 */
#include "env/env_calls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#else
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/support/note_capture.h"
#include "tests/test_support.h"

using testing_support::NoteCapture;
using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

// The rows follow the order in which the probe can stop. The third has the 64-bit flag set
// although the query failed: the flag must be ignored and the tag stay empty. The last shows that
// a 32-bit system is named without a note.
TEST(PlatformTag, DecisionsAndTheirLogEntries) {
  struct Case {
    Host::PlatformProbe probe;
    const char* tag;
    std::vector<std::string> entries;
  } cases[] = {
      {{false, false, false, false}, "", {"INFO: EnvCalls::GetOs=No handle"}},
      {{true, false, false, false}, "", {"INFO: EnvCalls::isWow64=is64ProcAdd is FALSE"}},
      {{true, true, false, true}, "", {"INFO: EnvCalls::isWow64=rc(is64) FALSE."}},
      {{true, true, true, true}, "wx6", {"INFO: EnvCalls::isWow64=true"}},
      {{true, true, true, false}, "win", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // A capture for each case, since the entries are compared as a full list.
    NoteCapture log;
    EXPECT_EQ(EnvCalls::PlatformTagFrom(c.probe), c.tag);
    EXPECT_EQ(log.Entries(), c.entries);
  }
}

// What this run's system answers. The run names the system it runs on (ctest sets
// LAUNCHER_TEST_PLATFORM and LAUNCHER_TEST_WOW64): the x86 build runs on 64-bit and on
// 32-bit Windows, and must name each correctly.
TEST(PlatformTag, ThisRunsSystem) {
  const char* platform = std::getenv("LAUNCHER_TEST_PLATFORM");
  const char* wow64 = std::getenv("LAUNCHER_TEST_WOW64");
  if (!platform || !wow64) {
    GTEST_SKIP() << "the run names no system (LAUNCHER_TEST_PLATFORM, LAUNCHER_TEST_WOW64)";
  }
  NoteCapture log;
  EXPECT_EQ(EnvCalls::GetOs(), platform);
  std::vector<std::string> entries;
  // A system named "win" must leave no note at all, so a probe that stopped early shows up here as
  // well as in the tag.
  if (std::string(platform) == "wx6") entries.push_back("INFO: EnvCalls::isWow64=true");
  EXPECT_EQ(log.Entries(), entries);
  // Compared on its own, because GetOs does not look at this field. Any value of the variable
  // other than "1" expects false.
  EXPECT_EQ(Host::ProbePlatform().wow64, std::string(wow64) == "1");
}

// Field numbers 0 and 5 are outside the enum and must give the major version.
TEST(WinVerNum, FieldsFallbackAndFailure) {
  // Four different values, so that a field read from the wrong member shows.
  Host::VersionRecord full;
  full.major = 6;
  full.minor = 2;
  full.servicePackMajor = 3;
  full.servicePackMinor = 1;
  auto extendedOk = [&](bool, Host::VersionRecord* r) { *r = full; return true; };
  // Refuses the extended read and fills only major and minor in the basic one, so the service pack
  // cases expect the record's default of 0.
  auto basicOnly = [&](bool extended, Host::VersionRecord* r) {
    if (extended) return false;
    r->major = 5;
    r->minor = 1;
    return true;
  };
  auto none = [](bool, Host::VersionRecord*) { return false; };
  struct Case {
    EnvCalls::VersionReader read;
    unsigned field;
    double want;
  } cases[] = {
      {extendedOk, 1, 6}, {extendedOk, 2, 2}, {extendedOk, 3, 3}, {extendedOk, 4, 1},
      {extendedOk, 0, 6}, {extendedOk, 5, 6}, {basicOnly, 1, 5}, {basicOnly, 3, 0},
      {basicOnly, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    NoteCapture log;
    EXPECT_EQ(EnvCalls::GetWinVerNumWith(c.field, c.read), c.want);
    // Falling back to the basic read is no problem worth a note; only the failure of both is.
    EXPECT_TRUE(log.Entries().empty());
  }
  NoteCapture log;
  // With both reads refused the result is 0, and one note is left rather than one for each read.
  EXPECT_EQ(EnvCalls::GetWinVerNumWith(1, none), 0);
  EXPECT_EQ(log.Entries(), std::vector<std::string>{"INFO: EnvCalls::GetWinVerNum=GetVersionEx NULL"});
}

TEST(Locations, TimeStampIsNotPadded) {
  std::tm tm{};
  // The tm fields are offsets: year 124 stands for 2024 and month 2 for March, written as 3.
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 14;
  tm.tm_min = 7;
  tm.tm_sec = 9;
  EXPECT_EQ(EnvCalls::FormatTimeStamp(tm), "2024-3-5-14.7.9");
  // Clears the earlier values, which leaves the month at 0, so January must come out as 1.
  tm = std::tm{};
  tm.tm_year = 2025 - 1900;
  tm.tm_mday = 1;
  tm.tm_hour = 9;
  tm.tm_min = 5;
  tm.tm_sec = 3;
  EXPECT_EQ(EnvCalls::FormatTimeStamp(tm), "2025-1-1-9.5.3");
}

TEST(Locations, UserDataFolderLayouts) {
  EXPECT_EQ(EnvCalls::WindowsUserDataDir(true, "C:\\Users\\ann", 6),
            "C:\\Users\\ann\\AppData\\Local\\Tarvok\\TarvokPlover");
  // Below major version 6 the folder takes the older layout; the next case passes 0, the value for
  // a version that could not be read.
  EXPECT_EQ(EnvCalls::WindowsUserDataDir(true, "C:\\Users\\ann", 5),
            "C:\\Users\\ann\\Local Settings\\Application Data\\Tarvok\\TarvokPlover");
  EXPECT_EQ(EnvCalls::WindowsUserDataDir(false, "", 0),
            "\\Local Settings\\Application Data\\Tarvok\\TarvokPlover");
  EXPECT_EQ(EnvCalls::PosixUserDataDir(true, "/x/data", "/home/ann"), "/x/data/Tarvok/TarvokPlover");
  // A relative XDG_DATA_HOME is passed over as if unset, and the data folder goes under the home.
  EXPECT_EQ(EnvCalls::PosixUserDataDir(true, "rel", "/home/ann"),
            "/home/ann/.local/share/Tarvok/TarvokPlover");
  EXPECT_EQ(EnvCalls::PosixUserDataDir(false, "", "/home/ann"),
            "/home/ann/.local/share/Tarvok/TarvokPlover");
}

// HOME unset or not absolute: the password database's home, where it has an absolute
// one (never the file-system root or a relative folder as the user's data folder).
TEST(Locations, PosixHomeFallsBackToThePasswordDatabase) {
  // The last two rows have a relative HOME and no absolute account home: HOME then comes back as
  // it stands.
  struct Case {
    bool homeSet;
    const char* home;
    const char* account;  // null: the database has no entry
    const char* want;
  };
  const Case cases[] = {
      {true, "/home/ann", "/home/other", "/home/ann"},
      {false, "", "/home/ann", "/home/ann"},
      {true, "", "/home/ann", "/home/ann"},
      {true, "ann", "/home/ann", "/home/ann"},
      {false, "", nullptr, ""},
      {true, "ann", nullptr, "ann"},
      {true, "ann", "relative", "ann"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.homeSet << " " << c.home << " " << (c.account ? c.account : "-"));
    // Counts the look-ups, as the result alone would not show a needless one.
    int asked = 0;
    auto account = [&](std::string* home) {
      ++asked;
      if (!c.account) return false;
      *home = c.account;
      return true;
    };
    EXPECT_EQ(EnvCalls::PosixHome(c.homeSet, c.home, account), c.want);
    // An absolute HOME must settle the matter without a look-up; any other value takes exactly
    // one. An empty string is fine to index here: its first character is the terminating null.
    EXPECT_EQ(asked, c.home[0] == '/' ? 0 : 1) << "asked only when needed";
  }
}

// USERPROFILE unset or empty: the account's profile folder from the system, never the
// root of the current drive with "\AppData\Local" under it.
TEST(Locations, WindowsProfileFallsBackToTheAccountsProfile) {
  // A profile that is set but empty must behave like an unset one, as the third row shows with the
  // system account's folder.
  struct Case {
    bool set;
    const char* profile;
    const char* account;  // null: the system has none
    const char* want;
  };
  const Case cases[] = {
      {true, "C:\\Users\\ann", "C:\\Users\\other", "C:\\Users\\ann"},
      {false, "", "C:\\Users\\ann", "C:\\Users\\ann"},
      {true, "", "C:\\Windows\\system32\\config\\systemprofile", "C:\\Windows\\system32\\config\\systemprofile"},
      {false, "", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.set << " " << c.profile << " " << (c.account ? c.account : "-"));
    // Answers false and leaves the string alone when the system has no profile folder, which must
    // end in an empty result.
    auto account = [&](std::string* home) {
      if (!c.account) return false;
      *home = c.account;
      return true;
    };
    EXPECT_EQ(EnvCalls::WindowsProfile(c.set, c.profile, account), c.want);
  }
}

#ifndef _WIN32
TEST(Locations, PosixDataFolderWithoutHome) {
  // An absolute XDG_DATA_HOME in the tester's environment would win over the home and hide what is
  // tested.
  testing_support::ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  const struct passwd* entry = getpwuid(getuid());
  // The user running the test needs an entry in the password database.
  ASSERT_NE(entry, nullptr);
  // Copied into a string before GetUserDataDir runs, because a later getpwuid may overwrite the
  // entry.
  const std::string want = std::string(entry->pw_dir) + "/.local/share/Tarvok/TarvokPlover";
  // The cast gives both elements one type, without which the list's type could not be deduced.
  for (const char* home : {static_cast<const char*>(nullptr), "relative/home"}) {
    testing_support::ScopedEnv env("HOME", home);
    EXPECT_EQ(EnvCalls::GetUserDataDir(), want);
  }
}
#endif

// The outcomes of the temporary-folder look-up on this host's real file system.
TEST(Locations, TemporaryFolderOutcomes) {
  TempDir dir;
  const std::string file = dir / "plain.txt";
  testing_support::WriteFile(file, "x");
  // Two levels that do not exist yet, so the whole chain has to be made. The second row creates it
  // and the third finds it there, so the order of the rows covers both outcomes.
  const std::string fresh = dir / "new" + Host::kSep + "tmp";
  // The note's scope reads "TMP" even where TEMP gave the folder. In the fourth row TMP cannot be
  // used and TEMP is a good folder, yet the result is empty: a TMP that is set and not empty is
  // final.
  struct Case {
    const char* tmp;
    const char* temp;
    std::string want;
    std::string entry;
  } cases[] = {
      {dir.path().c_str(), "", dir.path(), "INFO: EnvCalls::GetTemp::TMP=" + dir.path()},
      {"", fresh.c_str(), fresh, "INFO: EnvCalls::GetTemp::TMP=" + fresh},
      {nullptr, fresh.c_str(), fresh, "INFO: EnvCalls::GetTemp::TMP=" + fresh},
      {"relative" , dir.path().c_str(), "", "WARNING: EnvCalls::GetTemp::invalid=relative"},
      {file.c_str(), "", "", "WARNING: EnvCalls::GetTemp::This is not a directory=" + file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    ScopedEnv tmp("TMP", c.tmp), temp("TEMP", c.temp);
    NoteCapture log;
    EXPECT_EQ(EnvCalls::GetTemp(), c.want);
    EXPECT_EQ(log.Entries(), std::vector<std::string>{c.entry});
  }
  // The returned text alone would not prove that the folder was made.
  EXPECT_TRUE(Host::IsDirectory(fresh));
}

TEST(Locations, NoTemporaryVariables) {
  ScopedEnv tmp("TMP", nullptr), temp("TEMP", nullptr);
  NoteCapture log;
  // The outcome depends on the host: with the backslash as separator the search ends after TEMP.
  if (Host::kSep == '\\') {
    // The empty text still goes to the folder creation and is refused there, which leaves a
    // warning with nothing after the equals sign.
    EXPECT_EQ(EnvCalls::GetTemp(), "");
    EXPECT_EQ(log.Entries(), std::vector<std::string>{"WARNING: EnvCalls::GetTemp::invalid="});
  } else {
    // POSIX goes on to TMPDIR and then /tmp.
    ScopedEnv tmpdir("TMPDIR", nullptr);
    EXPECT_EQ(EnvCalls::GetTemp(), "/tmp");
  }
}

TEST(LauncherPaths, FolderAndApplicationName) {
  const Mbcs::LeadTable sjis = Mbcs::ShiftJis();
  EXPECT_EQ(EnvCalls::FolderOf("C:\\Kit\\setup.exe", '\\'), "C:\\Kit");
  EXPECT_EQ(EnvCalls::FolderOf("setup.exe", '\\'), "");
  // In Shift-JIS the bytes 95 5C are one character whose second byte equals a backslash. The cut
  // must fall at index 5, the real separator after it, and the folder must keep both bytes.
  EXPECT_EQ(EnvCalls::FolderOf(std::string("C:\\\x95\x5C\\setup.exe"), '\\', sjis),
            std::string("C:\\\x95\x5C"));
  // Built with the host's separator, as ApplicationNameFromPath splits by the rules in force.
  const std::string kit = std::string("kit") + Host::kSep;
  EXPECT_EQ(EnvCalls::ApplicationNameFromPath(kit + "setup_console.exe"), "setup_console");
  // Only the last extension goes; a name without a dot is kept whole.
  EXPECT_EQ(EnvCalls::ApplicationNameFromPath(kit + "setup.v2.exe"), "setup.v2");
  EXPECT_EQ(EnvCalls::ApplicationNameFromPath(kit + "setup_console"), "setup_console");
}

TEST(LauncherPaths, ToBackslashes) {
  EXPECT_EQ(EnvCalls::ToBackslashes("C:/Apps/Kit"), "C:\\Apps\\Kit");
  // Each slash is turned by itself; a doubled one is not merged.
  EXPECT_EQ(EnvCalls::ToBackslashes("C://x"), "C:\\\\x");
  EXPECT_EQ(EnvCalls::ToBackslashes("plain"), "plain");
  EXPECT_EQ(EnvCalls::ToHostSeparators("a/b"), Host::kSep == '\\' ? "a\\b" : "a/b");
}

}  // namespace

namespace {

// The library search: the system-folder-only call where it is there and takes; else the
// current folder left out; the second call is made only when the first is missing or fails.
TEST(LibrarySearch, SystemFolderOnlyElseCurrentFolderLeftOut) {
  struct Case {
    const char* name;
    int setDefault;  // -1: the system lacks the call; 0: it fails; 1: it takes
    int clearDirectory;
    Host::LibrarySearch want;
    // Whether the second call must have been made, which the result alone does not tell: the last
    // two rows both give kUnchanged, one after trying it and one without.
    bool clearCalled;
  } cases[] = {
      {"Windows 8 on", 1, 1, Host::LibrarySearch::kSystemFolderOnly, false},
      {"Windows 7 without the update", -1, 1, Host::LibrarySearch::kCurrentFolderOut, true},
      {"the call refused", 0, 1, Host::LibrarySearch::kCurrentFolderOut, true},
      {"neither takes", 0, 0, Host::LibrarySearch::kUnchanged, true},
      {"neither there", -1, -1, Host::LibrarySearch::kUnchanged, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool clearCalled = false;
    // A function left empty stands for a call the system lacks, which is different from one that
    // is there and returns false.
    std::function<bool()> setDefault, clear;
    if (c.setDefault >= 0) setDefault = [&c] { return c.setDefault == 1; };
    if (c.clearDirectory >= 0) {
      clear = [&c, &clearCalled] {
        clearCalled = true;
        return c.clearDirectory == 1;
      };
    }
    EXPECT_EQ(Host::RestrictLibrarySearchWith(setDefault, clear), c.want);
    // In the first row the second call is available but must be left alone, since the first one
    // took.
    EXPECT_EQ(clearCalled, c.clearCalled);
  }
}

}  // namespace

namespace {

// A private folder is made only as new, for the account alone.
TEST(PrivateFolder, MadeOnlyAsNewForTheAccountAlone) {
  TempDir dir;
  const std::string folder = dir / "private";
  // Stops the test on failure, because the later checks read this folder.
  ASSERT_EQ(Host::CreatePrivateFolder(folder), Host::kFolderCreated);
  EXPECT_TRUE(Host::IsDirectory(folder));
  // Even the folder just made is refused the second time: the caller learns that it did not create
  // it.
  EXPECT_EQ(Host::CreatePrivateFolder(folder), Host::kFolderAlreadyExists);
  testing_support::WriteFile(dir / "file", "x");
  EXPECT_EQ(Host::CreatePrivateFolder(dir / "file"), Host::kFolderAlreadyExists);
  // A missing parent is not made along the way. Only the failure is checked, not its code.
  EXPECT_NE(Host::CreatePrivateFolder(dir / "missing" + Host::kSep + "x"), Host::kFolderCreated);
#ifdef _WIN32
  // The access list is one the system reads as it is meant: protected, one entry.
  PSECURITY_DESCRIPTOR parsed = nullptr;
  // S-1-5-18 is the Local System account, so the text read back below names it by its alias SY.
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(Host::PrivateFolderSddl("S-1-5-18").c_str(),
                                                                   SDDL_REVISION_1, &parsed, nullptr));
  char* back = nullptr;
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(parsed, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                   &back, nullptr));
  // "P" keeps the parent's entries out, "OICI" hands the entry on to files and subfolders, and
  // "FA" is full access.
  EXPECT_STREQ(back, "D:P(A;OICI;FA;;;SY)");
  LocalFree(back);
  LocalFree(parsed);
  // Wine gives every new folder its own default list whatever the caller asks for:
  // the folder's own list is read back on Windows only.
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  if (ntdll && GetProcAddress(ntdll, "wine_get_version")) return;
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL dacl = nullptr;
  // The list points into the descriptor, so freeing the descriptor below covers both.
  ASSERT_EQ(GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  &dacl, nullptr, &sd),
            ERROR_SUCCESS);
  char* text = nullptr;
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                   &text, nullptr));
  const std::string sddl = text;
  LocalFree(text);
  LocalFree(sd);
  // Only the beginning is compared, as the account at the end of the entry depends on who runs the
  // test.
  EXPECT_EQ(sddl.rfind("D:P(A;OICI;FA;;;", 0), 0u) << "have: " << sddl;
  // ")(" would be the seam between two entries.
  EXPECT_EQ(sddl.find(")("), std::string::npos) << "one entry alone: " << sddl;
#else
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  // The mask takes in the set-id and sticky bits, so none of those may be set either.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // A link at the name is never followed.
  const std::string target = dir / "target";
  // The link's target does not exist, so a creation that followed the link would make it and the
  // last check would find it.
  ASSERT_EQ(symlink(target.c_str(), (dir / "link").c_str()), 0);
  EXPECT_EQ(Host::CreatePrivateFolder(dir / "link"), Host::kFolderAlreadyExists);
  EXPECT_FALSE(Host::PathExists(target));
#endif
}

}  // namespace
