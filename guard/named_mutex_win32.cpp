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

}  // namespace NamedMutex
