#include "process/console_redirect.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "process/log_scopes.h"

namespace testing_support {

ConsoleRedirect::ConsoleRedirect(To to, const std::string& file) {
  // Text buffered so far belongs to the old output.
  std::fflush(stdout);
  saved_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  int fd = -1;
  if (to == To::kFile) {
    fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } else if (to == To::kBrokenPipe) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      close(fds[0]);
      fd = fds[1];
    }
  }
  if (fd >= 0) {
    // dup2 leaves close-on-exec off the copy, so a child can inherit the redirected output.
    dup2(fd, STDOUT_FILENO);
    close(fd);
  } else {
    // Also reached when open or pipe2 fails, which then looks like kNone.
    close(STDOUT_FILENO);
  }
}

ConsoleRedirect::~ConsoleRedirect() {
  std::fflush(stdout);
  dup2(static_cast<int>(saved_), STDOUT_FILENO);
  close(static_cast<int>(saved_));
}

const char* ConsoleRedirect::NoneScope() { return LogScope::kConsoleInvalid; }

}  // namespace testing_support
