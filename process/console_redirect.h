// For the tests: points the process's standard output somewhere else for a scope, the
// way a launcher's console can be a file, a pipe whose reader went away, or missing.
#pragma once

#include <string>

namespace testing_support {

class ConsoleRedirect {
 public:
  enum class To {
    kFile,        // the given file, created empty
    kBrokenPipe,  // a pipe with no reader: every write fails
    kNone,        // no standard output at all
  };
  explicit ConsoleRedirect(To to, const std::string& file = "");
  ~ConsoleRedirect();
  ConsoleRedirect(const ConsoleRedirect&) = delete;
  ConsoleRedirect& operator=(const ConsoleRedirect&) = delete;

  // The entry the captured run logs when there is no standard output.
  static const char* NoneScope();

 private:
  long long saved_ = -1;
  long long ours_ = -1;
};

}  // namespace testing_support
