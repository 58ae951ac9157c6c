/*
 * Resolves the clean directory, tells links apart and creates the script file through POSIX calls.
 * Failures come back as return values; only WriteNew also hands out an errno code, and only
 * RandomNumber logs.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "cleanup/clean_host.h"
#include "cleanup/log_scopes.h"
#include "env/descriptors_posix.h"
#include "env/random_source.h"
#include "log/logger.h"

namespace CleanHost {

bool Find(const std::string& cleanDir, std::string* fullPath) {
  // realpath would drop a final slash, turning "/a/kit/" into "/a/kit", so such a name is refused
  // first.
  if (cleanDir.empty() || cleanDir.back() == '/') return false;
  // Resolved once, by the system: the path checked is the path removed.
  char* resolved = realpath(cleanDir.c_str(), nullptr);
  if (!resolved) return false;
  *fullPath = resolved;
  std::free(resolved);
  return !fullPath->empty();
}

bool IsLink(const std::string& path) {
  struct stat st;
  // A failed lstat also gives false, so a missing name is left for Find to refuse.
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool ToOem(const std::string& ansi, std::string* oem) {
  *oem = ansi;
  return true;
}

bool ShortPath(const std::string&, std::string*) { return false; }

Written WriteNew(const std::string& path, const std::string& text, int* error) {
  // O_EXCL fails with EEXIST even on a dangling link; *error then stays unset.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) {
    if (errno == EEXIST) return Written::kTaken;
    *error = errno;
    return Written::kOpenFailed;
  }
  // A umask of 0177 would leave 0600, a script that cannot be executed.
  int writeError = fchmod(fd, 0700) == 0 ? 0 : errno;  // whatever the umask leaves
  if (writeError == 0) writeError = Host::WriteAll(fd, text.data(), text.size());
  bool ok = writeError == 0;
  // Closes in either case, but an earlier error keeps its code.
  if (close(fd) != 0 && ok) {
    ok = false;
    writeError = errno;
  }
  if (ok) return Written::kDone;
  unlink(path.c_str());
  *error = writeError;
  return Written::kWriteFailed;
}

bool RandomNumber(std::uint64_t* bits) {
  const int error = Host::Random64(bits);
  if (error != 0) Logger::Error(LogScope::kRandomNumber, error);
  return error == 0;
}

}  // namespace CleanHost
