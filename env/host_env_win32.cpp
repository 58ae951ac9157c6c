#include "env/host_env.h"

#include <windows.h>
#include <sddl.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

namespace Host {

const char kSep = '\\';

namespace {

// UTF-16 text is held in plain vectors: std::wstring would add its whole class to the
// executable for these few conversions.
std::vector<wchar_t> Wide(const std::string& utf8) {
  if (utf8.empty()) return std::vector<wchar_t>();
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return std::vector<wchar_t>();
  std::vector<wchar_t> w(static_cast<std::size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

std::string Utf8(const wchar_t* w, std::size_t size) {
  if (size == 0) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(size), &s[0], n, nullptr, nullptr);
  return s;
}

// The ANSI form of UTF-16 text. WC_NO_BEST_FIT_CHARS keeps the conversion from putting a
// look-alike (L for Ł, \ for a full-width backslash) in place of a character the code page
// lacks; the default character goes there instead and the flag tells. Where the ANSI code
// page is UTF-8 itself, every character has its form and the two arguments must be null.
AnsiText AnsiFromWide(const wchar_t* w, std::size_t size) {
  AnsiText out;
  if (size == 0) return out;
  const bool utf8 = GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* used = utf8 ? nullptr : &usedDefault;
  const char* defaultChar = utf8 ? nullptr : "?";
  const int count = static_cast<int>(size);
  int n = WideCharToMultiByte(CP_ACP, flags, w, count, nullptr, 0, defaultChar, used);
  if (n <= 0) {
    out.exact = false;
    return out;
  }
  out.text.assign(static_cast<std::size_t>(n), '\0');
  usedDefault = FALSE;
  n = WideCharToMultiByte(CP_ACP, flags, w, count, &out.text[0], n, defaultChar, used);
  out.exact = n > 0 && !usedDefault;
  return out;
}

// Code-page text in UTF-16.
std::vector<wchar_t> WideFromAnsi(const std::string& ansi) {
  if (ansi.empty()) return std::vector<wchar_t>();
  const int size = static_cast<int>(ansi.size());
  int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, nullptr, 0);
  if (n <= 0) return std::vector<wchar_t>();
  std::vector<wchar_t> w(static_cast<std::size_t>(n));
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, w.data(), n);
  return w;
}

// The form of a path the system gave in UTF-16 that the ANSI calls may use (Host's
// ExactPathForm): the text itself when it converts exactly, else the short (8.3) form of
// its first `shortened` characters, a folder or file that must exist, followed by the
// rest as it stands; when neither converts, the text itself with '?' for what it lacks.
AnsiText ExactWidePath(const wchar_t* path, std::size_t size, std::size_t shortened) {
  const AnsiText longForm = AnsiFromWide(path, size);
  if (longForm.exact || shortened == 0 || shortened > size || size >= MAX_PATH) return longForm;
  std::vector<wchar_t> head(path, path + shortened);
  head.push_back(L'\0');
  wchar_t shortBuf[MAX_PATH] = {0};
  const DWORD s = GetShortPathNameW(head.data(), shortBuf, MAX_PATH);
  if (s == 0 || s >= MAX_PATH) return longForm;
  std::vector<wchar_t> whole(shortBuf, shortBuf + s);
  whole.insert(whole.end(), path + shortened, path + size);
  const AnsiText shortForm = AnsiFromWide(whole.data(), whole.size());
  const AnsiText* chosen = Host::ExactPathForm(longForm, &shortForm);
  return chosen ? *chosen : longForm;
}

// A path of the ANSI calls' MAX_PATH buffer: none when its text would not fit there.
AnsiText WithinPathBuffer(const AnsiText& path) {
  return path.text.size() < MAX_PATH ? path : AnsiText();
}

}  // namespace

bool IsLeadByte(unsigned char b) { return IsDBCSLeadByte(b) != FALSE; }

int AnsiCodePage() { return static_cast<int>(GetACP()); }

bool GetEnv(const std::string& name, AnsiText* value) {
  const std::vector<wchar_t> wideName = Wide(name + '\0');
  // The size asked for counts the closing NUL; an answer that fits counts it not. The value
  // may change between the two calls: asked again then.
  std::vector<wchar_t> buf(1);
  for (int attempt = 0; attempt < 4; ++attempt) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wideName.data(), buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
      *value = AnsiText();
      return true;
    }
    if (n < buf.size()) {
      *value = ExactWidePath(buf.data(), n, n);
      return true;
    }
    buf.assign(n, L'\0');
  }
  return false;
}

bool AccountHome(std::string* home) {
  wchar_t buf[MAX_PATH] = {0};
  // The shell's answer for the current user's token; on Vista and later a wrapper of
  // SHGetKnownFolderPath(FOLDERID_Profile), and present back to Windows 2000.
  if (SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, buf) != S_OK) return false;
  const std::size_t size = wcsnlen(buf, MAX_PATH);
  const AnsiText profile = ExactWidePath(buf, size, size);
  if (!profile.exact || profile.text.empty()) return false;
  *home = profile.text;
  return true;
}

int CreateFolderTree(const std::string& path) {
  if (path.empty()) return kFolderBadPath;
  return SHCreateDirectoryExA(nullptr, path.c_str(), nullptr);
}

std::string AccountSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::string();
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string sid;
  if (size > 0) {
    std::vector<unsigned char> buffer(size);
    char* text = nullptr;
    if (GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
      sid = text;
      LocalFree(text);
    }
  }
  CloseHandle(token);
  return sid;
}

PrivateAccess::PrivateAccess(Kind kind, bool inheritHandle) {
  const std::string sid = AccountSid();
  if (sid.empty()) {
    error_ = static_cast<int>(ERROR_NO_SUCH_USER);
    return;
  }
  const std::string sddl = kind == Kind::kFolder ? PrivateFolderSddl(sid) : PrivateFileSddl(sid);
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) {
    error_ = static_cast<int>(GetLastError());
    return;
  }
  descriptor_ = sd;
  SECURITY_ATTRIBUTES* sa = new SECURITY_ATTRIBUTES;
  sa->nLength = sizeof *sa;
  sa->lpSecurityDescriptor = sd;
  sa->bInheritHandle = inheritHandle ? TRUE : FALSE;
  attributes_ = sa;
}

PrivateAccess::~PrivateAccess() {
  delete static_cast<SECURITY_ATTRIBUTES*>(attributes_);
  if (descriptor_) LocalFree(descriptor_);
}

int CreatePrivateFolder(const std::string& path) {
  if (path.empty()) return kFolderBadPath;
  const PrivateAccess access(PrivateAccess::Kind::kFolder, false);
  if (!access.attributes()) return access.error();
  // CreateDirectory makes only a new folder: ERROR_ALREADY_EXISTS for anything there,
  // a junction or link included.
  if (CreateDirectoryA(path.c_str(), static_cast<SECURITY_ATTRIBUTES*>(access.attributes()))) {
    return kFolderCreated;
  }
  const DWORD e = GetLastError();
  return e == ERROR_ALREADY_EXISTS ? kFolderAlreadyExists : static_cast<int>(e);
}

bool IsDirectory(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool MayRun(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

AnsiText CurrentDir() {
  wchar_t buf[MAX_PATH] = {0};
  DWORD n = GetCurrentDirectoryW(MAX_PATH, buf);
  if (n == 0 || n >= MAX_PATH) return AnsiText();
  return WithinPathBuffer(ExactWidePath(buf, n, n));
}

bool SetCurrentDir(const std::string& path, int* error) {
  if (SetCurrentDirectoryA(path.c_str())) return true;
  if (error) *error = static_cast<int>(GetLastError());
  return false;
}

namespace {

// The full path of a UTF-16 name as the system makes it (GetFullPathNameW); empty past
// MAX_PATH characters.
std::vector<wchar_t> WideFullPath(const std::vector<wchar_t>& name) {
  wchar_t buf[MAX_PATH] = {0};
  DWORD n = GetFullPathNameW(name.data(), MAX_PATH, buf, nullptr);
  if (n == 0 || n >= MAX_PATH) return std::vector<wchar_t>();
  return std::vector<wchar_t>(buf, buf + n);
}

// A name taken against the current folder alone: neither a drive nor a leading separator.
bool RelativeToCurrentFolder(const std::string& path) {
  if (path.empty() || path[0] == '\\' || path[0] == '/') return false;
  return !(path.size() >= 2 && path[1] == ':');
}

}  // namespace

AnsiText FullPath(const std::string& path) {
  if (path.empty()) return AnsiText();
  // Code-page text, which MultiByteToWideChar turns into UTF-16 character for character.
  std::vector<wchar_t> wide = WideFromAnsi(path);
  wide.push_back(L'\0');
  std::vector<wchar_t> full = WideFullPath(wide);
  if (full.empty()) return AnsiText();
  AnsiText answer = AnsiFromWide(full.data(), full.size());
  if (!answer.exact && RelativeToCurrentFolder(path)) {
    // The current folder in its exact form (its short form) with the name after it: what
    // the name adds is code-page text already, so the whole converts.
    const AnsiText here = CurrentDir();
    if (here.exact && !here.text.empty()) {
      const bool rooted = here.text.back() == '\\' || here.text.back() == '/';
      std::vector<wchar_t> joined = WideFromAnsi(here.text + (rooted ? "" : "\\") + path);
      joined.push_back(L'\0');
      full = WideFullPath(joined);
      if (full.empty()) return AnsiText();
      answer = AnsiFromWide(full.data(), full.size());
    }
  }
  // Else a folder of the path itself may have a short form.
  if (!answer.exact) answer = ExactWidePath(full.data(), full.size(), full.size());
  return WithinPathBuffer(answer);
}


LibrarySearch RestrictLibrarySearch() {
  // Looked up, not imported: a system without them must still start the program.
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  using SetDefaultFn = BOOL(WINAPI*)(DWORD);
  using SetDirectoryFn = BOOL(WINAPI*)(LPCWSTR);
  auto setDefault = kernel ? reinterpret_cast<SetDefaultFn>(reinterpret_cast<void*>(
                                 GetProcAddress(kernel, "SetDefaultDllDirectories")))
                           : nullptr;
  auto setDirectory = kernel ? reinterpret_cast<SetDirectoryFn>(
                                   reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryW")))
                             : nullptr;
  std::function<bool()> defaultCall, directoryCall;
  if (setDefault) defaultCall = [setDefault] { return setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE; };
  if (setDirectory) directoryCall = [setDirectory] { return setDirectory(L"") != FALSE; };
  return RestrictLibrarySearchWith(defaultCall, directoryCall);
}

AnsiText ToAnsi(const std::string& utf8) {
  const std::vector<wchar_t> w = Wide(utf8);
  return AnsiFromWide(w.data(), w.size());
}

bool WideCommandLine(std::string* utf8) {
  const wchar_t* line = GetCommandLineW();
  if (!line) return false;
  *utf8 = Utf8(line, wcslen(line));
  return true;
}

bool ResolveModulePath(const char*, std::string* path, bool* cut, bool* outsideCodePage) {
  static_assert(kWindowsModulePathBuffer == MAX_PATH, "the buffer kitcheck judges a launcher path by");
  if (outsideCodePage) *outsideCodePage = false;
  wchar_t buf[MAX_PATH] = {0};
  // A path that does not fit is cut and the buffer's size answered (without a closing NUL
  // on Windows XP, with ERROR_INSUFFICIENT_BUFFER from Vista on).
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  if (cut) *cut = AnswerFillsBuffer(n, MAX_PATH);
  if (n == 0) return false;
  const std::size_t size = wcsnlen(buf, MAX_PATH);
  // The folder's short form with the file's own name: the application name, and the
  // properties file named after it, stay the launcher's.
  std::size_t slash = size;
  while (slash > 0 && buf[slash - 1] != L'\\' && buf[slash - 1] != L'/') --slash;
  const AnsiText chosen = ExactWidePath(buf, size, slash > 0 ? slash - 1 : 0);
  if (!chosen.exact && outsideCodePage) *outsideCodePage = true;
  *path = chosen.text;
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
