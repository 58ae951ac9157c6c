// The Windows launcher's own guards for function-local statics, made once even when two
// threads reach them together. Defined here in place of the library's, which report a
// recursive initialisation by throwing and so bring the exception runtime and the unwinder
// into the executable. The guard's first byte says "made" (the compiler reads it before it
// calls in); the word after it is held by the thread that makes the object.
#include <windows.h>

#include <cxxabi.h>

namespace {

char* Made(__cxxabiv1::__guard* g) { return reinterpret_cast<char*>(g); }
int* Held(__cxxabiv1::__guard* g) { return reinterpret_cast<int*>(g) + 1; }

}  // namespace

namespace __cxxabiv1 {

extern "C" int __cxa_guard_acquire(__guard* g) _GLIBCXX_NOTHROW {
  for (;;) {
    if (__atomic_load_n(Made(g), __ATOMIC_ACQUIRE)) return 0;
    int free = 0;
    if (__atomic_compare_exchange_n(Held(g), &free, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
      if (!__atomic_load_n(Made(g), __ATOMIC_ACQUIRE)) return 1;
      __atomic_store_n(Held(g), 0, __ATOMIC_RELEASE);
      return 0;
    }
    Sleep(1);  // another thread is making the object
  }
}

extern "C" void __cxa_guard_release(__guard* g) _GLIBCXX_NOTHROW {
  __atomic_store_n(Made(g), 1, __ATOMIC_RELEASE);
  __atomic_store_n(Held(g), 0, __ATOMIC_RELEASE);
}

extern "C" void __cxa_guard_abort(__guard* g) _GLIBCXX_NOTHROW { __atomic_store_n(Held(g), 0, __ATOMIC_RELEASE); }

}  // namespace __cxxabiv1
