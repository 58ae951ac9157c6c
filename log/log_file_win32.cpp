// The log file on Windows: a handle opened with FILE_APPEND_DATA alone, through which the
// system puts every write at the end of the file at once.
#include "log/log_file.h"

#include <windows.h>

namespace LogFileHost {

const bool kCrLf = true;

struct Handle {
  HANDLE file;
};

namespace {
SRWLOCK gLock = SRWLOCK_INIT;

// Only a plain file on a disk: no folder, no link or other reparse point, no device.
bool IsRegularFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)) return false;
  return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}
}  // namespace

Handle* Open(const std::string& path, bool noFollow, int* error) {
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (noFollow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE file =
      CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = static_cast<int>(GetLastError());
    return nullptr;
  }
  if (noFollow && !IsRegularFile(file)) {
    CloseHandle(file);
    *error = ERROR_CANT_ACCESS_FILE;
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
