// A named mutex is a lock file in a folder private to the account. Every handle holds a
// shared open-file-description lock (F_OFD_SETLK) on its file, so the object lives while
// any process keeps a handle open and disappears when the last holder closes it or dies.
// Whether it existed is answered by an exclusive lock taken first and then turned into
// the shared one in one step: refused while another handle is open. A look (Look) neither
// makes the file nor locks it: it asks the kernel which lock the file holds
// (F_OFD_GETLK), which takes nothing, so that programs looking at the same name at once
// never see each other, and which answers for holders in any pid namespace and on any
// file system.
//
// The launchers of 1.0.0 held a shared flock in another folder (the legacy place): a
// handle holds that too, and a look asks the kernel's list of locks about it, so that
// old and new launchers see each other. Every descriptor opened here is moved above
// standard error, so that a launcher started with its standard descriptors closed never
// hands a lock file to its child as output.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

#include "guard/log_scopes.h"
#include "env/descriptors_posix.h"
#include "guard/named_mutex.h"
#include "log/logger.h"

namespace NamedMutex {

struct Handle {
  int fd;        // the lock file of the account's folder, or -1
  int legacyFd;  // the lock file of the legacy place, or -1
};

// No errno value is this large.
const unsigned kAccessDenied = 0xFFFFFFFFu;
const unsigned kWrongKind = 0xFFFFFFFEu;

namespace {

const LockPlaces* placesInUse = nullptr;

using Host::AboveStandard;

bool HomeUsable(const std::string& home, unsigned long uid) {
  struct stat st;
  if (home.empty() || home[0] != '/' || stat(home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return st.st_uid == uid && (st.st_mode & 022) == 0;
}

// Calls found(uid, home) for every account of /etc/passwd, the account file itself: the
// system's account look-up loads its modules at run time, which a statically linked
// program cannot do safely (a module built for the shared library ends it).
void ForEachAccount(const std::function<void(unsigned long uid, const std::string& home)>& found) {
  int fd = AboveStandard(open("/etc/passwd", O_RDONLY | O_CLOEXEC));
  std::FILE* accounts = fd >= 0 ? fdopen(fd, "r") : nullptr;
  if (!accounts) {
    if (fd >= 0) close(fd);
    return;
  }
  char line[4096];
  while (std::fgets(line, sizeof line, accounts)) {
    // name:password:uid:gid:gecos:home:shell
    std::vector<std::string> fields(1);
    for (const char* c = line; *c && *c != '\n'; ++c) {
      if (*c == ':') fields.emplace_back();
      else fields.back() += *c;
    }
    if (fields.size() < 7 || fields[2].empty() || fields[2].size() > 10 ||
        fields[2].find_first_not_of("0123456789") != std::string::npos)
      continue;
    found(std::strtoul(fields[2].c_str(), nullptr, 10), fields[5]);
  }
  std::fclose(accounts);
}

// The home /etc/passwd gives an account (its first entry); empty where it has none.
std::string HomeOf(unsigned long uid) {
  std::string home;
  bool seen = false;
  ForEachAccount([&](unsigned long u, const std::string& h) {
    if (u == uid && !seen) {
      home = h;
      seen = true;
    }
  });
  return home;
}

// Every other account's folder, for a run as root: each account of /etc/passwd, and each
// account folder in /tmp (accounts without a usable home, or without an entry at all).
std::vector<LockPlace> OtherAccountsPlaces(const std::string& own) {
  std::vector<LockPlace> places;
  auto add = [&](const std::string& folder, unsigned long owner) {
    if (folder == own) return;
    for (const LockPlace& p : places) {
      if (p.folder == folder) return;
    }
    places.push_back({folder, owner});
  };
  ForEachAccount([&](unsigned long uid, const std::string& home) {
    if (uid != 0 && HomeUsable(home, uid)) add(AccountLockFolder(uid, home, true), uid);
  });
  if (DIR* tmp = opendir("/tmp")) {
    const std::string prefix = "named-mutex-";
    while (struct dirent* e = readdir(tmp)) {
      const std::string name = e->d_name;
      if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size()) continue;
      const std::string digits = name.substr(prefix.size());
      if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 10) continue;
      const unsigned long uid = std::strtoul(digits.c_str(), nullptr, 10);
      if (uid != 0) add("/tmp/" + name, uid);
    }
    closedir(tmp);
  }
  return places;
}

const LockPlaces& Places() {
  if (placesInUse) return *placesInUse;
  static const LockPlaces system = SystemLockPlaces();
  return system;
}

// Opens a lock folder (making it, mode 0700, when asked and missing), above standard
// error. A folder that is not the owner's or that others may enter is refused. -1 with
// *error set on failure: ENOENT where it does not exist and was not to be made.
int OpenFolder(const LockPlace& place, bool make, unsigned* error) {
  if (make && mkdir(place.folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = static_cast<unsigned>(errno);
    Logger::Error(LogScope::kLockFolderMake, errno);
    return -1;
  }
  int fd = AboveStandard(open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd < 0) {
    *error = static_cast<unsigned>(errno);
    if (make) Logger::Warning(LogScope::kLockFolderRefused, place.folder);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_uid != place.owner || (st.st_mode & 077) != 0) {
    close(fd);
    *error = EACCES;
    if (make) Logger::Warning(LogScope::kLockFolderRefused, place.folder);
    return -1;
  }
  return fd;
}

// The lock file's name in that folder: the folder's own limit on file names.
std::string FileIn(int folder, const std::string& name) {
  long nameMax = fpathconf(folder, _PC_NAME_MAX);
  return LockFileName(name, nameMax > 0 ? static_cast<std::size_t>(nameMax) : kNameMax);
}

// Opens (making it when missing) the lock file of a name in a place. -1 with *error set.
int OpenLockFile(const LockPlace& place, const std::string& name, unsigned* error) {
  int folder = OpenFolder(place, true, error);
  if (folder < 0) return -1;
  int fd = AboveStandard(openat(folder, FileIn(folder, name).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  int openError = errno;
  close(folder);
  if (fd < 0) *error = static_cast<unsigned>(openError);
  return fd;
}

struct flock WholeFile(short type) {
  struct flock l;
  std::memset(&l, 0, sizeof l);
  l.l_type = type;
  l.l_whence = SEEK_SET;
  return l;
}

void Pause() {
  struct timespec pause = {0, 1000000};
  nanosleep(&pause, nullptr);
}

// Takes the shared lock. It is refused only while another handle is being made (between
// its exclusive lock and its shared one), so a short wait suffices; should it not come,
// the handle stays open without a lock.
void HoldShared(int fd) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    struct flock l = WholeFile(F_RDLCK);
    if (fcntl(fd, F_OFD_SETLK, &l) == 0 || (errno != EAGAIN && errno != EACCES)) return;
    Pause();
  }
}

// The same for the legacy place's flock.
void HoldLegacyShared(int fd) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (flock(fd, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;
    Pause();
  }
}

}  // namespace

LockPlaces SystemLockPlaces() {
  const uid_t uid = geteuid();
  const std::string home = HomeOf(uid);
  LockPlaces places;
  places.own = {AccountLockFolder(uid, home, HomeUsable(home, uid)), uid};
  places.legacy = {LegacyLockFolder(uid, std::getenv("XDG_RUNTIME_DIR")), uid};
  if (uid == 0) places.others = OtherAccountsPlaces(places.own.folder);
  return places;
}

void UseLockPlaces(const LockPlaces* places) { placesInUse = places; }

// initialOwner has no meaning here: the protocol only asks whether a name exists.
Handle* Create(const std::string& name, bool, unsigned* status) {
  if (name.empty()) {  // an unnamed mutex is nobody else's business
    *status = kCreated;
    return new Handle{-1, -1};
  }
  const LockPlaces& places = Places();
  int fd = OpenLockFile(places.own, name, status);
  if (fd >= 0) {
    struct flock l = WholeFile(F_WRLCK);
    if (fcntl(fd, F_OFD_SETLK, &l) == 0) {
      *status = kCreated;
    } else if (errno == EAGAIN || errno == EACCES) {
      *status = kAlreadyExists;
    } else {
      *status = static_cast<unsigned>(errno);
      close(fd);
      fd = -1;
    }
    // The exclusive lock becomes the shared one at once; a refusal waits for another
    // handle's exclusive moment.
    if (fd >= 0) HoldShared(fd);
  }
  // The legacy place keeps its own answer to itself: the status is the account folder's.
  unsigned legacyStatus = 0;
  int legacyFd = OpenLockFile(places.legacy, name, &legacyStatus);
  if (legacyFd >= 0) HoldLegacyShared(legacyFd);
  if (fd < 0 && legacyFd < 0) return nullptr;
  return new Handle{fd, legacyFd};
}

void Close(Handle* handle) {
  if (!handle) return;
  if (handle->fd >= 0) close(handle->fd);
  if (handle->legacyFd >= 0) close(handle->legacyFd);
  delete handle;
}

namespace {

// Whether /proc/locks lists a lock on the file: a line naming its device and inode as
// "major:minor:inode" (hexadecimal, hexadecimal, decimal). False with *error set when the
// list cannot be read.
bool LockListed(const struct stat& file, unsigned* error) {
  int fd = AboveStandard(open("/proc/locks", O_RDONLY | O_CLOEXEC));
  std::FILE* locks = fd >= 0 ? fdopen(fd, "r") : nullptr;
  if (!locks) {
    *error = static_cast<unsigned>(errno);
    if (fd >= 0) close(fd);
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

// What the name's lock file in a place says: kCreated where there is none or nobody
// holds it, kAlreadyExists where a handle holds it, else the system's error code. The
// legacy place is asked through the kernel's list of locks (a flock answers no
// F_OFD_GETLK).
unsigned LookIn(const LockPlace& place, const std::string& name, bool legacy) {
  unsigned error = 0;
  int folder = OpenFolder(place, false, &error);
  if (folder < 0) return error == ENOENT ? kCreated : error;
  int fd = AboveStandard(openat(folder, FileIn(folder, name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  int openError = errno;
  close(folder);
  if (fd < 0) return openError == ENOENT ? kCreated : static_cast<unsigned>(openError);
  struct stat st;
  unsigned result = kCreated;
  if (fstat(fd, &st) != 0) {
    result = static_cast<unsigned>(errno);
  } else if (!S_ISREG(st.st_mode)) {
    result = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;  // no lock file: Create fails
  } else if (legacy) {
    if (LockListed(st, &error)) result = kAlreadyExists;
    else if (error != 0) result = error;
  } else {
    struct flock l = WholeFile(F_WRLCK);
    if (fcntl(fd, F_OFD_GETLK, &l) != 0) result = static_cast<unsigned>(errno);
    else if (l.l_type != F_UNLCK) result = kAlreadyExists;
  }
  close(fd);
  return result;
}

}  // namespace

unsigned Look(const std::string& name) {
  if (name.empty()) return kCreated;
  const LockPlaces& places = Places();
  const unsigned own = LookIn(places.own, name, false);
  if (own == kAlreadyExists) return own;
  const unsigned legacy = LookIn(places.legacy, name, true);
  if (legacy == kAlreadyExists) return legacy;
  // A run as root sees every account's holders; a folder it cannot look into hides none
  // it could see.
  for (const LockPlace& other : places.others) {
    if (LookIn(other, name, false) == kAlreadyExists) return kAlreadyExists;
  }
  return own != kCreated ? own : legacy;
}

}  // namespace NamedMutex
