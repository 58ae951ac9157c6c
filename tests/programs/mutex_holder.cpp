// Test helper: a second process of the run-exclusion protocol.
//   mutex_holder hold NAME...       holds each named mutex, prints each status, then
//                                   "ready"; lets go when its standard input ends.
//   mutex_holder probe NAME         prints the status a probe of NAME gets (a look that
//                                   makes nothing).
//   mutex_holder hold-locked NAME   (Windows) holds a mutex that nobody else may open, as
//                                   an elevated program's default security does to a
//                                   program that is not; then as "hold".
//   mutex_holder hold-event NAME    (Windows) holds an event of that name, an object of
//                                   another kind; then as "hold".
//   mutex_holder guard SECTION FILE runs the guard for that properties file (autorun),
//                                   prints its result, then "ready"; holds what the guard
//                                   holds until its standard input ends.
// On POSIX MUTEX_HOLDER_LOCK_PLACES names a test's own lock folders (tests/support/
// guard_test_support.h).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "guard/mutex_obj.h"
#include "guard/named_mutex.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>
#else
#include <unistd.h>
#endif

namespace {
void WaitForInputEnd() {
  while (std::getchar() != EOF) {
  }
}

// An event: the name taken by an object that is no mutex.
int HoldEvent(const char* name) {
#ifdef _WIN32
  SetLastError(0);
  HANDLE h = CreateEventA(nullptr, TRUE, FALSE, name);
  std::printf("%lu\nready\n", h ? GetLastError() : 99999ul);
  std::fflush(stdout);
  WaitForInputEnd();
  if (h) CloseHandle(h);
  return 0;
#else
  (void)name;
  return 2;
#endif
}

// An empty access list: every open by another process is refused.
int HoldLocked(const char* name) {
#ifdef _WIN32
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:", SDDL_REVISION_1, &sd, nullptr)) return 3;
  SECURITY_ATTRIBUTES sa = {sizeof sa, sd, FALSE};
  SetLastError(0);
  HANDLE h = CreateMutexA(&sa, TRUE, name);
  std::printf("%lu\nready\n", h ? GetLastError() : 99999ul);
  std::fflush(stdout);
  WaitForInputEnd();
  if (h) CloseHandle(h);
  LocalFree(sd);
  return 0;
#else
  (void)name;
  return 2;
#endif
}
}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
  // A test's private lock places, where it names them: the account folder, a line end,
  // the legacy folder.
  NamedMutex::LockPlaces places;
  if (const char* given = std::getenv("MUTEX_HOLDER_LOCK_PLACES")) {
    const std::string text = given;
    const std::size_t cut = text.find('\n');
    places.own = {text.substr(0, cut), static_cast<unsigned long>(geteuid())};
    places.legacy = {cut == std::string::npos ? text : text.substr(cut + 1), static_cast<unsigned long>(geteuid())};
    NamedMutex::UseLockPlaces(&places);
  }
#endif
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "hold") {
    std::vector<NamedMutex::Handle*> held;
    for (int i = 2; i < argc; ++i) {
      unsigned status = 0;
      held.push_back(NamedMutex::Create(argv[i], true, &status));
      std::printf("%u\n", status);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    WaitForInputEnd();
    for (NamedMutex::Handle* h : held) NamedMutex::Close(h);
    return 0;
  }
  if (mode == "hold-locked" && argc == 3) return HoldLocked(argv[2]);
  if (mode == "hold-event" && argc == 3) return HoldEvent(argv[2]);
  if (mode == "probe" && argc == 3) {
    std::printf("%u\n", NamedMutex::Look(argv[2]));
    return 0;
  }
  if (mode == "guard" && argc == 4) {
    MutexObj guard(argv[2], argv[3]);
    std::printf("%u\nready\n", guard.IsRunning(1));
    std::fflush(stdout);
    WaitForInputEnd();
    return 0;
  }
  std::fprintf(stderr, "usage: mutex_holder hold NAME... | probe NAME | guard SECTION FILE\n");
  return 2;
}
