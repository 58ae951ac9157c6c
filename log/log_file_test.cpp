// The log file as the host opens it: who a new file is for, and which files a log outside
// the account's profile refuses.
#include "log/log_file.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "env/host_env.h"
#include "tests/test_support.h"

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

#ifdef _WIN32
// The access list of the file, in SDDL, as the system reads it back from an open handle.
std::string Dacl(const std::string& path) {
  HANDLE file =
      CreateFileA(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(cannot open: " + std::to_string(GetLastError()) + ")";
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL dacl = nullptr;
  std::string out = "(no security information)";
  if (GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                      &sd) == ERROR_SUCCESS) {
    char* text = nullptr;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorA(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &text, nullptr)) {
      out = text;
      LocalFree(text);
    }
    LocalFree(sd);
  }
  CloseHandle(file);
  return out;
}

// A SID as SDDL writes it back: a well-known account by its alias ("SY", "LA").
std::string AsWritten(const std::string& sid) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(("O:" + sid).c_str(), SDDL_REVISION_1, &sd,
                                                            nullptr))
    return sid;
  char* text = nullptr;
  std::string out = sid;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorA(sd, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION,
                                                           &text, nullptr)) {
    out = std::string(text).substr(2);
    LocalFree(text);
  }
  LocalFree(sd);
  return out;
}

// Whether the list grants the account full control and grants nothing to anyone else
// than the account, SYSTEM and the administrators.
bool OnlyTheAccount(const std::string& sddl, const std::string& account) {
  const std::string sid = AsWritten(account);
  bool full = false;
  for (std::size_t open = sddl.find('('); open != std::string::npos; open = sddl.find('(', open + 1)) {
    const std::size_t close = sddl.find(')', open);
    if (close == std::string::npos) return false;
    const std::string ace = sddl.substr(open + 1, close - open - 1);
    const std::string trustee = ace.substr(ace.rfind(';') + 1);
    if (ace.rfind("A;", 0) != 0) continue;  // a denial takes nothing away from this
    if (trustee == sid && ace.find(";FA;") != std::string::npos) full = true;
    if (trustee != sid && trustee != "SY" && trustee != "BA") return false;
  }
  return full;
}

bool MakeHardLink(const std::string& target, const std::string& name) {
  return CreateHardLinkA(name.c_str(), target.c_str(), nullptr) != FALSE;
}
#else
unsigned Mode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 01000000u;
}

bool MakeHardLink(const std::string& target, const std::string& name) {
  return ::link(target.c_str(), name.c_str()) == 0;
}
#endif

// Opens, writes and closes; the error code of the open, 0 when it succeeded.
int OpenAndWrite(const std::string& path, bool noFollow, const std::string& text) {
  int error = 0;
  LogFileHost::Handle* handle = LogFileHost::Open(path, noFollow, &error);
  if (!handle) return error == 0 ? -1 : error;
  EXPECT_EQ(LogFileHost::Append(handle, text.data(), text.size()), 0);
  LogFileHost::Close(handle);
  return 0;
}

// A new log is the account's alone; one that is there keeps what it has, so a log shared
// by several accounts can be made so beforehand.
TEST(LogFileHost, NewFileIsTheAccountsAloneAndAnExistingOneKeepsItsOwn) {
  TempDir dir;
  const std::string fresh = dir / "new.log";
  ASSERT_EQ(OpenAndWrite(fresh, true, "a\n"), 0);
  EXPECT_EQ(ReadFile(fresh), "a\n");
#ifdef _WIN32
  const std::string sid = Host::AccountSid();
  ASSERT_FALSE(sid.empty());
  const std::string list = Dacl(fresh);
  EXPECT_TRUE(OnlyTheAccount(list, sid))
      << "the account, and at most SYSTEM and the administrators: " << list;
  // Wine keeps no access list of a file of its own: it reads one back from the Unix mode,
  // which holds only the owner's part of the list given. Windows gives back the list itself.
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  if (!(ntdll && GetProcAddress(ntdll, "wine_get_version"))) {
    PSECURITY_DESCRIPTOR parsed = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(Host::PrivateFileSddl(sid).c_str(),
                                                                     SDDL_REVISION_1, &parsed, nullptr));
    char* canonical = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(
        parsed, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &canonical, nullptr));
    const std::string want = canonical;  // the account may read back as an alias ("SY")
    LocalFree(canonical);
    LocalFree(parsed);
    EXPECT_EQ(list, want) << "protected, full control for the account alone";
  }

  // One that is there keeps its list.
  const std::string shared = dir / "shared.log";
  WriteFile(shared, "");
  const std::string before = Dacl(shared);
  ASSERT_FALSE(OnlyTheAccount(before, sid)) << before;
  ASSERT_EQ(OpenAndWrite(shared, true, "b\n"), 0);
  EXPECT_EQ(Dacl(shared), before);
#else
  EXPECT_EQ(Mode(fresh), 0600u);
  const std::string shared = dir / "shared.log";
  WriteFile(shared, "");
  ASSERT_EQ(chmod(shared.c_str(), 0664), 0);
  ASSERT_EQ(OpenAndWrite(shared, true, "b\n"), 0);
  EXPECT_EQ(Mode(shared), 0664u);
  EXPECT_EQ(ReadFile(shared), "b\n");
#endif
}

// A second name of another file is refused outside the profile, where links are refused;
// inside it, it is written as the links are.
TEST(LogFileHost, FileWithMoreThanOneNameIsRefusedOutsideTheProfile) {
  TempDir dir;
  const std::string victim = dir / "victim.txt";
  const std::string log = dir / "install.log";
  WriteFile(victim, "victim\n");
  ASSERT_TRUE(MakeHardLink(victim, log));
  EXPECT_EQ(OpenAndWrite(log, true, "x\n"), LogFileHost::kMoreThanOneLink);
  EXPECT_EQ(ReadFile(victim), "victim\n") << "nothing written through the second name";
  EXPECT_EQ(OpenAndWrite(log, false, "x\n"), 0);
  EXPECT_EQ(ReadFile(victim), "victim\nx\n");
}

}  // namespace
