// The launcher's own allocation: where memory runs out the launch ends with its status
// and its report (StopForLackOfMemory) instead of a std::bad_alloc, which nothing in the
// launcher catches. A reserve, given back first, leaves room for the log entry and the
// console line; should memory run out again while they are made (or on a second thread),
// a fixed line on standard error and the status are all that is left.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "env/launcher_status.h"
#include "launcher/early_stop.h"
#include "launcher/system_allocation.h"

namespace {

void* reserve = std::malloc(64 * 1024);
std::atomic<bool> stopping{false};

[[noreturn]] void OutOfMemory() {
  if (stopping.exchange(true)) {
    static const char kText[] = "launcher: System does not have enough memory. (status -103)\n";
    std::fwrite(kText, 1, sizeof kText - 1, stderr);
    std::_Exit(LauncherStatus::kLackOfMemory);
  }
  std::free(reserve);
  reserve = nullptr;
  StopForLackOfMemory();
}

void* Allocate(std::size_t size) {
  void* p = SystemAllocate(size);
  if (!p) OutOfMemory();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// The nothrow forms keep their promise: null when memory runs out.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return SystemAllocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return SystemAllocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
