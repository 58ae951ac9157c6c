#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "cleanup/clean_host.h"
#include "cleanup/log_scopes.h"
#include "log/logger.h"
#include "cleanup/clean_proc.h"
#include "env/host_env.h"
#include "env/mbcs.h"
#include "env/random_source.h"

namespace CleanHost {

bool Find(const std::string& cleanDir, std::string* fullPath) {
  // A pattern would let the search find some other entry; no file name holds these.
  if (cleanDir.empty() || cleanDir.size() >= MAX_PATH ||
      cleanDir.find_first_of("*?<>\"") != std::string::npos) {
    return false;
  }
  std::size_t back = Mbcs::FindLast(cleanDir, '\\'), fwd = Mbcs::FindLast(cleanDir, '/');
  if (back == cleanDir.size() - 1 || fwd == cleanDir.size() - 1) return false;
  WIN32_FIND_DATAA data;
  HANDLE found = FindFirstFileA(cleanDir.c_str(), &data);
  if (found == INVALID_HANDLE_VALUE) return false;
  FindClose(found);
  char buf[MAX_PATH] = {0};
  DWORD n = GetFullPathNameA(cleanDir.c_str(), MAX_PATH, buf, nullptr);
  if (n == 0 || n >= MAX_PATH) return false;
  fullPath->assign(buf, n);
  return true;
}

bool IsLink(const std::string& path) {
  // The attributes of the name itself: a reparse point at the end of a path is not followed.
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool ToOem(const std::string& ansi, std::string* oem) {
  UINT oemPage = GetOEMCP();
  if (ansi.empty() || oemPage == GetACP()) {
    *oem = ansi;
    return true;
  }
  int size = static_cast<int>(ansi.size());
  int wideSize = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), size, nullptr, 0);
  if (wideSize <= 0) return false;
  // A plain vector: std::wstring would add its whole class to the executable for this.
  std::vector<wchar_t> wide(static_cast<std::size_t>(wideSize));
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), size, wide.data(), wideSize);
  // UTF-8 has a form for every character and takes neither flags nor the default flag.
  bool utf8 = oemPage == CP_UTF8;
  DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  int n = WideCharToMultiByte(oemPage, flags, wide.data(), wideSize, nullptr, 0, nullptr,
                              utf8 ? nullptr : &usedDefault);
  if (n <= 0 || usedDefault) return false;
  oem->assign(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(oemPage, flags, wide.data(), wideSize, &(*oem)[0], n, nullptr,
                      utf8 ? nullptr : &usedDefault);
  return !usedDefault;
}

bool ShortPath(const std::string& path, std::string* shortPath) {
  char buf[MAX_PATH];
  DWORD n = GetShortPathNameA(path.c_str(), buf, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  shortPath->assign(buf, n);
  return true;
}

namespace {

// The path the system gives for an open handle, with its own links resolved; empty when
// it gives none.
std::string FinalPath(HANDLE handle) {
  const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  std::string path(MAX_PATH + 8, '\0');
  DWORD n = GetFinalPathNameByHandleA(handle, &path[0], static_cast<DWORD>(path.size()), flags);
  if (n >= path.size()) {  // too small: n is the size needed, the null included
    path.assign(n, '\0');
    n = GetFinalPathNameByHandleA(handle, &path[0], static_cast<DWORD>(path.size()), flags);
  }
  if (n == 0 || n >= path.size()) return std::string();
  path.resize(n);
  // Windows Vista counts the terminating null in the length of the ANSI answer.
  while (!path.empty() && path.back() == '\0') path.pop_back();
  return path;
}

// Whether the file open in `file` is the one named `path`: the final path of the folder
// that holds the name (links on the way to it followed, as any use of the path follows
// them) and the name, against the file's own final path.
bool IsTheFileNamed(HANDLE file, const std::string& path) {
  std::size_t cut = Mbcs::FindLast(path, '\\');
  if (cut == std::string::npos) return false;
  std::string folderPath = path.substr(0, cut + 1);
  HANDLE folder = CreateFileA(folderPath.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  std::string folderFinal = FinalPath(folder);
  CloseHandle(folder);
  return CleanScript::FinalPathNames(folderFinal, path.substr(cut + 1), FinalPath(file));
}

void RemoveThrough(HANDLE file) {
  FILE_DISPOSITION_INFO disposition = {TRUE};
  SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace

Written WriteNew(const std::string& path, const std::string& text, int* error) {
  // cmd reads a batch file line by line while it runs: an access list of its own for the
  // account alone, not the folder's (which may let other users write), so that nobody
  // else can change the lines before they are read.
  const Host::PrivateAccess access(Host::PrivateAccess::Kind::kFile, false);
  if (!access.attributes()) {
    *error = access.error();
    return Written::kOpenFailed;
  }
  // CREATE_NEW with FILE_FLAG_OPEN_REPARSE_POINT: a link or junction at the name is the
  // name taken, never a way to its target, even when the target does not exist.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE | DELETE, 0,
                            static_cast<SECURITY_ATTRIBUTES*>(access.attributes()), CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ||
        GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      return Written::kTaken;
    }
    *error = static_cast<int>(code);
    return Written::kOpenFailed;
  }
  if (!IsTheFileNamed(file, path)) {
    RemoveThrough(file);
    CloseHandle(file);
    *error = ERROR_CANT_RESOLVE_FILENAME;
    return Written::kOpenFailed;
  }
  DWORD written = 0;
  bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
            written == text.size();
  DWORD code = ok ? 0 : GetLastError();
  if (!ok) RemoveThrough(file);
  if (!CloseHandle(file) && ok) {
    ok = false;
    code = GetLastError();
    DeleteFileA(path.c_str());
  }
  if (ok) return Written::kDone;
  *error = static_cast<int>(code);
  return Written::kWriteFailed;
}

bool RandomNumber(std::uint64_t* bits) {
  const int status = Host::Random64(bits);
  if (status != 0) Logger::Error(LogScope::kRandomNumber, status);
  return status == 0;
}

}  // namespace CleanHost
