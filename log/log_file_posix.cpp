// The log file on POSIX: a descriptor opened with O_APPEND, so that each write lands
// whole at the end of the file.
#include "log/log_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "env/descriptors_posix.h"

namespace LogFileHost {

const bool kCrLf = false;
const int kMoreThanOneLink = EMLINK;

struct Handle {
  int fd;          // O_APPEND
  int positioned;  // the same file without O_APPEND, for WriteAtEnd; -1 when none
  bool waitOver;   // a wait for the file's lock has timed out: it is only tried from here on
};

namespace {
pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;

// A new file is made for the account alone (it holds every byte of the child's output); an
// existing one keeps its mode, so that a log shared by several accounts is made so on purpose.
int OpenFile(const std::string& path, int flags) {
  int fd;
  do {
    fd = open(path.c_str(), flags, 0600);
  } while (fd < 0 && errno == EINTR);
  // Above the standard descriptors: a caller that left 0, 1 or 2 closed must not find
  // the console copy or the child's streams landing in the log.
  return Host::AboveStandard(fd);
}

// The second descriptor, opened at once so that it names the file the first one does
// (checked): -1 when that cannot be had.
int OpenPositioned(const std::string& path, int appendFd, bool noFollow) {
  int fd = OpenFile(path, O_WRONLY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
  if (fd < 0) return -1;
  struct stat a, b;
  if (fstat(appendFd, &a) != 0 || fstat(fd, &b) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino ||
      !S_ISREG(b.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// The file's lock, waited for about a second at most: each writer holds it only for one
// write, and a lock held longer (by anyone who can open the file) must not stop the run.
// Once a wait has timed out, the lock is held by someone who does not let go: for the rest
// of the run it is taken only where it is free at once, and the writes go on without it
// (each still whole at the end, through O_APPEND).
bool LockFile(Handle* handle) {
  const int attempts = handle->waitOver ? 1 : 2000;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (flock(handle->fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (attempt + 1 == attempts) break;
    struct timespec pause = {0, 500 * 1000};
    nanosleep(&pause, nullptr);
  }
  handle->waitOver = true;
  return false;
}
}  // namespace

Handle* Open(const std::string& path, bool noFollow, int* error) {
  int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
  if (noFollow) flags |= O_NOFOLLOW;
  int fd = OpenFile(path, flags);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  // A second name of another file (a hard link, which O_NOFOLLOW does not see) would
  // turn the log onto that file.
  if (noFollow) {
    struct stat st;
    const int refused = fstat(fd, &st) != 0 ? errno : st.st_nlink > 1 ? kMoreThanOneLink : 0;
    if (refused != 0) {
      close(fd);
      *error = refused;
      return nullptr;
    }
  }
  return new Handle{fd, OpenPositioned(path, fd, noFollow), false};
}

int Append(Handle* handle, const char* data, std::size_t size) {
  // Without the lock (a file system that refuses it) the append is still whole.
  const bool locked = LockFile(handle);
  const int error = Host::WriteAll(handle->fd, data, size);
  if (locked) flock(handle->fd, LOCK_UN);
  return error;
}

bool WriteAtEnd(Handle* handle, const std::function<int(int fd)>& write, int* error) {
  if (handle->positioned < 0 || !LockFile(handle)) return false;
  *error = lseek(handle->positioned, 0, SEEK_END) < 0 ? errno : write(handle->positioned);
  flock(handle->fd, LOCK_UN);
  return true;
}

void Close(Handle* handle) {
  if (!handle) return;
  close(handle->fd);
  if (handle->positioned >= 0) close(handle->positioned);
  delete handle;
}

std::string ErrorText(int error) { return std::strerror(error); }

void Lock() { pthread_mutex_lock(&gLock); }
void Unlock() { pthread_mutex_unlock(&gLock); }

}  // namespace LogFileHost
