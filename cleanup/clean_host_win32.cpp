#include <windows.h>

#include <memory>

#include "cleanup/clean_host.h"
#include "env/mbcs.h"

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

bool ToOem(const std::string& ansi, std::string* oem) {
  UINT oemPage = GetOEMCP();
  if (ansi.empty() || oemPage == GetACP()) {
    *oem = ansi;
    return true;
  }
  int size = static_cast<int>(ansi.size());
  int wideSize = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), size, nullptr, 0);
  if (wideSize <= 0) return false;
  // A plain array: std::wstring would add its whole class to the executable for this.
  std::unique_ptr<wchar_t[]> wide(new wchar_t[static_cast<std::size_t>(wideSize)]);
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), size, wide.get(), wideSize);
  // UTF-8 has a form for every character and takes neither flags nor the default flag.
  bool utf8 = oemPage == CP_UTF8;
  DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  int n = WideCharToMultiByte(oemPage, flags, wide.get(), wideSize, nullptr, 0, nullptr,
                              utf8 ? nullptr : &usedDefault);
  if (n <= 0 || usedDefault) return false;
  oem->assign(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(oemPage, flags, wide.get(), wideSize, &(*oem)[0], n, nullptr,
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

Written WriteNew(const std::string& path, const std::string& text, int* error) {
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ||
        GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      return Written::kTaken;
    }
    *error = static_cast<int>(code);
    return Written::kOpenFailed;
  }
  DWORD written = 0;
  bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
            written == text.size();
  DWORD code = ok ? 0 : GetLastError();
  if (!CloseHandle(file) && ok) {
    ok = false;
    code = GetLastError();
  }
  if (ok) return Written::kDone;
  DeleteFileA(path.c_str());
  *error = static_cast<int>(code);
  return Written::kWriteFailed;
}

}  // namespace CleanHost
