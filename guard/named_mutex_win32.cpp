#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include "guard/named_mutex.h"

namespace NamedMutex {

struct Handle {
  HANDLE mutex;
};

const unsigned kAccessDenied = ERROR_ACCESS_DENIED;
const unsigned kWrongKind = ERROR_INVALID_HANDLE;

namespace {

// Who may open a mutex made here: everyone, with every right a mutex has
// (MUTEX_ALL_ACCESS), under a low mandatory label, so that a program of the family at
// any integrity level, elevated or not, passes both the access list and the no-write-up
// check. A system that knows no labels refuses the first text and gets the second;
// default security is the last resort.
const char* const kFamilySecurity[] = {"D:(A;;0x1F0001;;;WD)S:(ML;;NW;;;LW)", "D:(A;;0x1F0001;;;WD)"};
const int kTries = 3;  // each descriptor, then default security

// An existing name answers the same whatever descriptor is offered: only a descriptor
// the system refuses is worth another try.
bool NameAnswered(HANDLE h, DWORD code) {
  return h || code == ERROR_ACCESS_DENIED || code == ERROR_INVALID_HANDLE;
}

}  // namespace

Handle* Create(const std::string& name, bool initialOwner, unsigned* status) {
  HANDLE h = nullptr;
  DWORD code = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (attempt < kTries - 1 && !ConvertStringSecurityDescriptorToSecurityDescriptorA(
                                    kFamilySecurity[attempt], SDDL_REVISION_1, &sd, nullptr)) {
      continue;
    }
    SECURITY_ATTRIBUTES sa = {sizeof sa, sd, FALSE};
    SetLastError(0);
    h = CreateMutexA(sd ? &sa : nullptr, initialOwner ? TRUE : FALSE, name.c_str());
    code = GetLastError();
    if (sd) LocalFree(sd);
    if (NameAnswered(h, code)) break;
  }
  *status = code;
  if (!h) return nullptr;
  return new Handle{h};
}

void Close(Handle* handle) {
  if (!handle) return;
  CloseHandle(handle->mutex);
  delete handle;
}

unsigned Look(const std::string& name) {
  // Opens only what exists: no object is made, so no other program can take this look
  // for a running program. SYNCHRONIZE is the least right a mutex is opened with; a
  // refusal (ERROR_ACCESS_DENIED) and an object of another kind (ERROR_INVALID_HANDLE)
  // both say that the name exists.
  HANDLE h = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
  if (h) {
    CloseHandle(h);
    return kAlreadyExists;
  }
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND ? kCreated : static_cast<unsigned>(error);
}

}  // namespace NamedMutex
