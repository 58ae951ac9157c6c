// The log file on Windows: a handle opened with FILE_APPEND_DATA alone, through which the
// system puts every write at the end of the file at once.
#include "log/log_file.h"

#include <windows.h>

#include <optional>

#include "env/host_env.h"

namespace LogFileHost {

const bool kCrLf = true;
const int kMoreThanOneLink = ERROR_TOO_MANY_LINKS;

struct Handle {
  HANDLE file;
};

namespace {
SRWLOCK gLock = SRWLOCK_INIT;

// 0 for a plain file on a disk with one name: no folder, no link or other reparse point,
// no device, no second name of another file (a hard link); else the error to give.
int Refusal(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  const DWORD notPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & notPlain) != 0) {
    return ERROR_CANT_ACCESS_FILE;
  }
  return info.nNumberOfLinks > 1 ? kMoreThanOneLink : 0;
}

}  // namespace

Handle* Open(const std::string& path, bool noFollow, int* error) {
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (noFollow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  // Outside the profile a file made new gets the account's own access list (one that
  // is there keeps its own: CreateFile takes the descriptor only for a file it creates).
  // Inside it, the profile's inherited list is the account's already. Where that list
  // cannot be made, only a file that is there is opened.
  std::optional<Host::PrivateAccess> access;
  if (noFollow) access.emplace(Host::PrivateAccess::Kind::kFile, false);
  auto* sa = access ? static_cast<SECURITY_ATTRIBUTES*>(access->attributes()) : nullptr;
  const DWORD disposition = noFollow && !sa ? OPEN_EXISTING : OPEN_ALWAYS;
  // FILE_READ_ATTRIBUTES for the checks below; still no FILE_WRITE_DATA, so every write
  // lands at the end.
  HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            sa, disposition, flags, nullptr);
  const DWORD opened = GetLastError();
  if (file == INVALID_HANDLE_VALUE) {
    *error = static_cast<int>(opened);
    return nullptr;
  }
  const int refused = noFollow ? Refusal(file) : 0;
  if (refused != 0) {
    CloseHandle(file);
    *error = refused;
    return nullptr;
  }
  return new Handle{file};
}

int Append(Handle* handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD piece = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD wrote = 0;
    if (!WriteFile(handle->file, data, piece, &wrote, nullptr)) return static_cast<int>(GetLastError());
    if (wrote == 0) return ERROR_WRITE_FAULT;
    data += wrote;
    size -= wrote;
  }
  return 0;
}

bool WriteAtEnd(Handle*, const std::function<int(int fd)>&, int*) { return false; }

void Close(Handle* handle) {
  if (!handle) return;
  CloseHandle(handle->file);
  delete handle;
}

std::string ErrorText(int error) {
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.'))
    --n;
  std::string out(text, n);
  if (out.empty()) out = "system error";
  return out;
}

void Lock() { AcquireSRWLockExclusive(&gLock); }
void Unlock() { ReleaseSRWLockExclusive(&gLock); }

}  // namespace LogFileHost
