#include <windows.h>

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
