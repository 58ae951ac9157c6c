#include "process/descriptors_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ExeProc {

int AboveStandard(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int error = errno;
  close(fd);
  errno = error;
  return moved;
}

bool MakePipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  fds[0] = AboveStandard(fds[0]);
  fds[1] = AboveStandard(fds[1]);
  if (fds[0] >= 0 && fds[1] >= 0) return true;
  int error = errno;
  if (fds[0] >= 0) close(fds[0]);
  if (fds[1] >= 0) close(fds[1]);
  errno = error;
  return false;
}

}  // namespace ExeProc
