// The Windows launcher's own end for an error it never catches: a log entry where the
// library would throw (a string past its largest size, a value out of range), a short
// line on standard error and the C runtime's abort; a request for more memory than there
// can be ends the launch as memory that runs out does (launcher/out_of_memory.cpp).
// Defined here in place of the library's own, whose verbose handler (a demangler,
// formatted printing) and exception classes (the old copy-on-write string with them) were
// half of the executable.
#include <bits/functexcept.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "launcher/early_stop.h"
#include "launcher/log_scopes.h"
#include "log/logger.h"

namespace {
[[noreturn]] void Terminate() {
  static const char kText[] = "launcher: ended by an unexpected internal error\n";
  std::fwrite(kText, 1, sizeof kText - 1, stderr);
  std::abort();
}

[[noreturn]] void Stop(const char* what) {
  Logger::Error(LogScope::kMainInternal, what ? what : "");
  Terminate();
}
}  // namespace

// The handler std::terminate calls and the library's default.
namespace __cxxabiv1 {
std::terminate_handler __terminate_handler = Terminate;
}
namespace __gnu_cxx {
void __verbose_terminate_handler() { Terminate(); }
}  // namespace __gnu_cxx

namespace std {
// More memory asked for than there can be: the launch ends as when memory runs out.
void __throw_bad_alloc() { StopForLackOfMemory(); }
void __throw_bad_array_new_length() { StopForLackOfMemory(); }
// Errors the launcher never catches.
void __throw_bad_exception() { Stop("bad_exception"); }
void __throw_bad_cast() { Stop("bad_cast"); }
void __throw_bad_typeid() { Stop("bad_typeid"); }
void __throw_logic_error(const char* what) { Stop(what); }
void __throw_domain_error(const char* what) { Stop(what); }
void __throw_invalid_argument(const char* what) { Stop(what); }
void __throw_length_error(const char* what) { Stop(what); }
void __throw_out_of_range(const char* what) { Stop(what); }
void __throw_out_of_range_fmt(const char* what, ...) { Stop(what); }
void __throw_runtime_error(const char* what) { Stop(what); }
void __throw_range_error(const char* what) { Stop(what); }
void __throw_overflow_error(const char* what) { Stop(what); }
void __throw_underflow_error(const char* what) { Stop(what); }
void __throw_system_error(int) { Stop("system_error"); }
void __throw_future_error(int) { Stop("future_error"); }
void __throw_bad_function_call() { Stop("bad_function_call"); }
}  // namespace std
