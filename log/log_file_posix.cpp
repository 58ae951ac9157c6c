// The log file on POSIX: a descriptor opened with O_APPEND, so that each write lands
// whole at the end of the file.
#include "log/log_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace LogFileHost {

const bool kCrLf = false;

struct Handle {
  int fd;
};

namespace {
pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
}  // namespace

Handle* Open(const std::string& path, bool noFollow, int* error) {
  int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
  if (noFollow) flags |= O_NOFOLLOW;
  int fd;
  do {
    fd = open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0 && fd <= 2) {
    // Never on a standard descriptor left closed by the caller: the console copy and the
    // child's streams would land in the log.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    fd = moved;
  }
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  return new Handle{fd};
}

int Append(Handle* handle, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(handle->fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

void Close(Handle* handle) {
  if (!handle) return;
  close(handle->fd);
  delete handle;
}

std::string ErrorText(int error) { return std::strerror(error); }

void Lock() { pthread_mutex_lock(&gLock); }
void Unlock() { pthread_mutex_unlock(&gLock); }

}  // namespace LogFileHost
