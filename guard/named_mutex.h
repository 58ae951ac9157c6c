// System-wide named mutexes in the log-on's namespace: the objects of the run-exclusion
// protocol. One implementation per host (named_mutex_win32.cpp, named_mutex_posix.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace NamedMutex {

// An open handle to a named mutex; the object lives while any process holds a handle.
struct Handle;

enum : unsigned {
  kCreated = 0,          // the object was made by this call
  kAlreadyExists = 183,  // the object existed already; the handle refers to it
};

// The status of a name that exists but that this process may not open: Windows'
// ERROR_ACCESS_DENIED, as a mutex made by an elevated program with default security
// answers a program that is not. POSIX never reports it (a lock file outlives its
// holders, so one that cannot be opened says nothing about a holder).
extern const unsigned kAccessDenied;
// The status of a name taken by an object of another kind (an event, a semaphore, a
// section): Windows' ERROR_INVALID_HANDLE. POSIX never reports it.
extern const unsigned kWrongKind;

// Creates the mutex of that name, or opens it when it exists. *status receives
// kCreated, kAlreadyExists or the system's error code; the handle is null on failure
// (on POSIX a handle may hold the legacy place's lock alone, with the error code of the
// account's folder).
// initialOwner asks to own a newly made mutex. A mutex made here can be opened by every
// program of the family, elevated or not (Windows).
Handle* Create(const std::string& name, bool initialOwner, unsigned* status);

// Releases the handle; the object goes with its last handle. Null is ignored.
void Close(Handle* handle);

// The status Create would leave for that name, found without creating, holding or
// locking anything, so that any number of programs may look at once without one seeing
// another's look: kCreated when no such mutex exists, kAlreadyExists when one does,
// kAccessDenied or kWrongKind when the name exists but is no mutex this process may
// open, the system's error code when the answer cannot be had.
unsigned Look(const std::string& name);

// The longest object name the system takes: MAX_PATH with the terminating null.
constexpr std::size_t kObjectNameMax = 259;

// The object name a protocol name is used under, the same on every host: every "\"
// (which the system would take for a namespace separator) written as "%5C", and a result
// longer than maxLength written as its start, cut on a character boundary and before an
// escape, then "~" and the SHA-256 of the whole protocol name in hexadecimal, maxLength
// bytes in all. Protocol names are lower case after the prefix, so an escape cannot meet
// a name as given. Names the system takes as they stand are kept.
std::string ObjectName(const std::string& protocolName, std::size_t maxLength = kObjectNameMax);

// The longest file name most file systems take.
constexpr std::size_t kNameMax = 255;

// The lock file name a protocol name is kept under on POSIX: every byte outside a-z,
// 0-9, ".", "_" and "-" written as "%XX", so that no name can leave the lock folder and
// names that differ in letter case stay apart. An encoded name longer than maxLength
// becomes its start, cut before an escape, then "~" and the SHA-256 of the whole
// protocol name in hexadecimal, maxLength bytes at most ("~" never occurs in an encoded
// name, so the two kinds cannot meet).
std::string LockFileName(const std::string& name, std::size_t maxLength = kNameMax);

// POSIX: where the lock files are kept. A place is a folder and the account that must
// own it (mode 0700: a folder that is another's or open to others is refused).
struct LockPlace {
  std::string folder;
  unsigned long owner = 0;
};
struct LockPlaces {
  LockPlace own;     // the account's: held with an open-file-description lock, looked at
  LockPlace legacy;  // where 1.0.0 launchers hold a shared flock: held so too, looked at
  std::vector<LockPlace> others;  // a run as root: every other account's, looked at only
};

// The folder of an account's lock files, whatever the environment says: ".named-mutex" in
// its home where the home (as /etc/passwd gives it) is usable, a folder of the account's
// own that nobody else may write, so that no other account can make it first; else
// "/tmp/named-mutex-<uid>".
std::string AccountLockFolder(unsigned long uid, const std::string& home, bool homeUsable);
// The folder 1.0.0 launchers used: runtimeDir ($XDG_RUNTIME_DIR) when it is an absolute
// path, else "/tmp/named-mutex-<uid>".
std::string LegacyLockFolder(unsigned long uid, const char* runtimeDir);
// This process's places: by its effective user id; for root also every account of
// /etc/passwd and every account folder in /tmp.
LockPlaces SystemLockPlaces();
// Create and Look use these places from now on (tests); null gives the system's back.
void UseLockPlaces(const LockPlaces* places);

}  // namespace NamedMutex
