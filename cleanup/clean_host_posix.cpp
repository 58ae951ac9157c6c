#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "cleanup/clean_host.h"
#include "env/host_env.h"

namespace CleanHost {

bool Find(const std::string& cleanDir, std::string* fullPath) {
  if (cleanDir.empty() || cleanDir.back() == '/') return false;
  struct stat st;
  if (stat(cleanDir.c_str(), &st) != 0) return false;
  *fullPath = Host::FullPath(cleanDir);  // made lexically: links stay as written
  return !fullPath->empty();
}

bool ToOem(const std::string& ansi, std::string* oem) {
  *oem = ansi;
  return true;
}

bool ShortPath(const std::string&, std::string*) { return false; }

Written WriteNew(const std::string& path, const std::string& text, int* error) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) {
    if (errno == EEXIST) return Written::kTaken;
    *error = errno;
    return Written::kOpenFailed;
  }
  bool ok = fchmod(fd, 0700) == 0;  // whatever the umask leaves
  std::size_t done = 0;
  while (ok && done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  int writeError = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    writeError = errno;
  }
  if (ok) return Written::kDone;
  unlink(path.c_str());
  *error = writeError;
  return Written::kWriteFailed;
}

}  // namespace CleanHost
