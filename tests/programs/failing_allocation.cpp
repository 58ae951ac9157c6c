// The launcher's memory for the tests alone, in place of launcher/system_allocation.cpp:
// every allocation of operator new is counted from the start of the process, and the one
// that LAUNCHER_TEST_FAIL_ALLOCATION names (1 for the first) gets no memory, as if memory
// ran out there. When that happens the file LAUNCHER_TEST_FAILED_MARK names is made, so
// that a test can tell a run that came so far from one with fewer allocations.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "launcher/system_allocation.h"

namespace {

std::atomic<long> made{0};

long FailAt() {
  static const long at = [] {
    const char* v = std::getenv("LAUNCHER_TEST_FAIL_ALLOCATION");
    return v ? std::atol(v) : 0L;
  }();
  return at;
}

void Mark() {
  const char* path = std::getenv("LAUNCHER_TEST_FAILED_MARK");
  if (!path) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
}

}  // namespace

void* SystemAllocate(std::size_t size) {
  if (++made == FailAt()) {
    Mark();
    return nullptr;
  }
  return std::malloc(size ? size : 1);
}
