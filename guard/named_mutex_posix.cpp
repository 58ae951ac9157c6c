// A named mutex is a lock file in a folder private to the user. Every handle holds a
// shared flock on its file, so the object lives while any process keeps a handle open
// and disappears when the last holder closes it or dies. Whether it existed is answered
// by an exclusive lock attempt: refused while another handle is open. A look (Look)
// neither makes the file nor locks it: it reads the kernel's list of locks, so that
// programs looking at the same name at once never see each other.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "guard/log_scopes.h"
#include "guard/named_mutex.h"
#include "log/logger.h"

namespace NamedMutex {

struct Handle {
  int fd;
};

// No errno value is this large.
const unsigned kAccessDenied = 0xFFFFFFFFu;
const unsigned kWrongKind = 0xFFFFFFFEu;

namespace {

// "$XDG_RUNTIME_DIR" when set to an absolute path, else a folder of the temporary root
// named for the user id.
std::string LockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return runtime;
  return "/tmp/named-mutex-" + std::to_string(static_cast<unsigned long>(geteuid()));
}

// Opens the lock folder, making it (mode 0700) when missing. A folder that is not the
// user's own or that others may enter is refused. -1 with *error set on failure.
int OpenLockFolder(unsigned* error) {
  std::string folder = LockFolder();
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = static_cast<unsigned>(errno);
    Logger::Error(LogScope::kLockFolderMake, errno);
    return -1;
  }
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *error = static_cast<unsigned>(errno);
    Logger::Warning(LogScope::kLockFolderRefused, folder);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    close(fd);
    *error = EACCES;
    Logger::Warning(LogScope::kLockFolderRefused, folder);
    return -1;
  }
  return fd;
}

// Takes the shared lock. It is refused only while another handle is being made (the
// moment between its exclusive test and its shared lock), so a short wait suffices;
// should it not come, the handle stays open without a lock.
void HoldShared(int fd) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (flock(fd, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

// initialOwner has no meaning here: the protocol only asks whether a name exists.
Handle* Create(const std::string& name, bool, unsigned* status) {
  if (name.empty()) {  // an unnamed mutex is nobody else's business
    *status = kCreated;
    return new Handle{-1};
  }
  int folder = OpenLockFolder(status);
  if (folder < 0) return nullptr;
  long nameMax = fpathconf(folder, _PC_NAME_MAX);
  std::string file = LockFileName(name, nameMax > 0 ? static_cast<std::size_t>(nameMax) : kNameMax);
  int fd = openat(folder, file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  int openError = errno;
  close(folder);
  if (fd < 0) {
    *status = static_cast<unsigned>(openError);
    return nullptr;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    *status = kCreated;
  } else if (errno == EWOULDBLOCK) {
    *status = kAlreadyExists;
  } else {
    *status = static_cast<unsigned>(errno);
    close(fd);
    return nullptr;
  }
  HoldShared(fd);
  return new Handle{fd};
}

void Close(Handle* handle) {
  if (!handle) return;
  if (handle->fd >= 0) close(handle->fd);
  delete handle;
}

namespace {

// Whether /proc/locks lists a lock on the file: a line naming its device and inode as
// "major:minor:inode" (hexadecimal, hexadecimal, decimal). False with *error set when the
// list cannot be read.
bool LockListed(const struct stat& file, unsigned* error) {
  std::FILE* locks = std::fopen("/proc/locks", "r");
  if (!locks) {
    *error = static_cast<unsigned>(errno);
    return false;
  }
  char line[512];
  bool listed = false;
  while (!listed && std::fgets(line, sizeof line, locks)) {
    unsigned devMajor = 0, devMinor = 0;
    unsigned long long inode = 0;
    for (char* field = std::strtok(line, " \n"); field && !listed; field = std::strtok(nullptr, " \n")) {
      if (std::sscanf(field, "%x:%x:%llu", &devMajor, &devMinor, &inode) == 3) {
        listed = inode == static_cast<unsigned long long>(file.st_ino) && devMajor == major(file.st_dev) &&
                 devMinor == minor(file.st_dev);
      }
    }
  }
  std::fclose(locks);
  return listed;
}

}  // namespace

unsigned Look(const std::string& name) {
  if (name.empty()) return kCreated;
  const std::string folder = LockFolder();
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0) return errno == ENOENT ? kCreated : static_cast<unsigned>(errno);
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (st.st_uid != geteuid() || (st.st_mode & 077) != 0) return EACCES;
  // The name Create would use: the folder's own limit on file names.
  long nameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::string file =
      folder + "/" + LockFileName(name, nameMax > 0 ? static_cast<std::size_t>(nameMax) : kNameMax);
  if (lstat(file.c_str(), &st) != 0) return errno == ENOENT ? kCreated : static_cast<unsigned>(errno);
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;  // no lock file: Create fails
  // A lock file outlives its holders; the mutex exists only while some handle holds its lock.
  unsigned error = 0;
  if (LockListed(st, &error)) return kAlreadyExists;
  return error == 0 ? kCreated : error;
}

}  // namespace NamedMutex
