#include "env/host_env.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>

namespace Host {

const char kSep = '\\';

bool IsLeadByte(unsigned char b) { return IsDBCSLeadByte(b) != FALSE; }

bool GetEnv(const std::string& name, std::string* value) {
  const char* v = std::getenv(name.c_str());
  if (!v) return false;
  *value = v;
  return true;
}

// No password database: the profile folder comes from USERPROFILE.
bool AccountHome(std::string*) { return false; }

int CreateFolderTree(const std::string& path) {
  if (path.empty()) return kFolderBadPath;
  return SHCreateDirectoryExA(nullptr, path.c_str(), nullptr);
}

bool IsDirectory(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string CurrentDir() {
  char buf[MAX_PATH] = {0};
  DWORD n = GetCurrentDirectoryA(MAX_PATH, buf);
  return (n == 0 || n >= MAX_PATH) ? std::string() : std::string(buf, n);
}

bool SetCurrentDir(const std::string& path) { return SetCurrentDirectoryA(path.c_str()) != FALSE; }

std::string FullPath(const std::string& path) {
  char buf[MAX_PATH] = {0};
  DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, buf, nullptr);
  return (n == 0 || n >= MAX_PATH) ? std::string() : std::string(buf, n);
}

bool ResolveModulePath(const char*, std::string* path, bool* cut) {
  static_assert(kWindowsModulePathBuffer == MAX_PATH, "the buffer kitcheck judges a launcher path by");
  char buf[MAX_PATH] = {0};
  // A path that does not fit is cut and the buffer's size answered (without a closing NUL
  // on Windows XP, with ERROR_INSUFFICIENT_BUFFER from Vista on).
  DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
  if (cut) *cut = AnswerFillsBuffer(n, MAX_PATH);
  if (n == 0) return false;
  path->assign(buf, strnlen(buf, MAX_PATH));
  return true;
}

std::tm LocalTime() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  std::tm tm{};
  tm.tm_year = st.wYear - 1900;
  tm.tm_mon = st.wMonth - 1;
  tm.tm_mday = st.wDay;
  tm.tm_hour = st.wHour;
  tm.tm_min = st.wMinute;
  tm.tm_sec = st.wSecond;
  tm.tm_wday = st.wDayOfWeek;
  return tm;
}

PlatformProbe ProbePlatform() {
  PlatformProbe p;
  HMODULE kernel = GetModuleHandleA("KERNEL32");
  p.kernelLoaded = kernel != nullptr;
  if (!kernel) return p;
  using IsWow64Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
  auto fn = reinterpret_cast<IsWow64Fn>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
  p.entryPresent = fn != nullptr;
  if (!fn) return p;
  BOOL wow = FALSE;
  p.querySucceeded = fn(GetCurrentProcess(), &wow) != FALSE;
  p.wow64 = p.querySucceeded && wow != FALSE;
#ifdef _WIN64
  // A native 64-bit process is not under WOW64, yet the system it runs on is 64-bit.
  p.is64BitOs = true;
#else
  p.is64BitOs = p.wow64;
#endif
  return p;
}

bool ReadVersion(bool extended, VersionRecord* record) {
  OSVERSIONINFOEXA info;
  ZeroMemory(&info, sizeof info);
  info.dwOSVersionInfoSize = extended ? sizeof(OSVERSIONINFOEXA) : sizeof(OSVERSIONINFOA);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) return false;
#pragma GCC diagnostic pop
  record->major = info.dwMajorVersion;
  record->minor = info.dwMinorVersion;
  record->servicePackMajor = extended ? info.wServicePackMajor : 0;
  record->servicePackMinor = extended ? info.wServicePackMinor : 0;
  return true;
}

}  // namespace Host
