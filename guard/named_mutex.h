// System-wide named mutexes in the log-on's namespace: the objects of the run-exclusion
// protocol. One implementation per host (named_mutex_win32.cpp, named_mutex_posix.cpp).
#pragma once

#include <string>

namespace NamedMutex {

// An open handle to a named mutex; the object lives while any process holds a handle.
struct Handle;

enum : unsigned {
  kCreated = 0,          // the object was made by this call
  kAlreadyExists = 183,  // the object existed already; the handle refers to it
};

// Creates the mutex of that name, or opens it when it exists. *status receives
// kCreated, kAlreadyExists or the system's error code; the handle is null on failure.
// initialOwner asks to own a newly made mutex.
Handle* Create(const std::string& name, bool initialOwner, unsigned* status);

// Releases the handle; the object goes with its last handle. Null is ignored.
void Close(Handle* handle);

// The status Create would leave for that name, found without creating, holding or
// locking anything: kCreated when no such mutex exists, kAlreadyExists when one does,
// the system's error code when Create would fail or the answer cannot be had.
unsigned Look(const std::string& name);

// The lock file name a protocol name is kept under on POSIX: every byte outside a-z,
// 0-9, ".", "_" and "-" written as "%XX", so that no name can leave the lock folder and
// names that differ in letter case stay apart.
std::string LockFileName(const std::string& name);

}  // namespace NamedMutex
