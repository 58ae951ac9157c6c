#include <windows.h>

#include "guard/named_mutex.h"

namespace NamedMutex {

struct Handle {
  HANDLE mutex;
};

Handle* Create(const std::string& name, bool initialOwner, unsigned* status) {
  SetLastError(0);
  HANDLE h = CreateMutexA(nullptr, initialOwner ? TRUE : FALSE, name.c_str());
  *status = GetLastError();
  if (!h) return nullptr;
  return new Handle{h};
}

void Close(Handle* handle) {
  if (!handle) return;
  CloseHandle(handle->mutex);
  delete handle;
}

unsigned Look(const std::string& name) {
  // The access CreateMutexA asks for on an existing object, so the same refusals show.
  HANDLE h = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str());
  if (h) {
    CloseHandle(h);
    return kAlreadyExists;
  }
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND ? kCreated : static_cast<unsigned>(error);
}

}  // namespace NamedMutex
