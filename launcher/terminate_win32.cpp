// The Windows launcher's own end for an exception that nobody catches: a short line on
// standard error and the C runtime's abort, in place of the library's verbose handler,
// whose demangler and formatted printing were a fifth of the executable.
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {
[[noreturn]] void Terminate() {
  static const char kText[] = "launcher: ended by an unexpected internal error\n";
  std::fwrite(kText, 1, sizeof kText - 1, stderr);
  std::abort();
}
}  // namespace

// The handler std::terminate calls and the library's default, both defined here so that
// the library's own (and everything it pulls in) is never linked.
namespace __cxxabiv1 {
std::terminate_handler __terminate_handler = Terminate;
}
namespace __gnu_cxx {
void __verbose_terminate_handler() { Terminate(); }
}
