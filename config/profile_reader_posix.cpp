#include "config/profile_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "config/ini_reader.h"

namespace ProfileReader {

namespace {

// What identifies one version of a file: looked at on every look-up, so that a file
// changed during the run is read again and every answer is the file's as it is now.
struct Version {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime {};
  struct timespec ctime {};

  bool operator==(const Version& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

Version VersionOf(const struct stat& st) {
  Version v;
  v.dev = st.st_dev;
  v.ino = st.st_ino;
  v.size = st.st_size;
  v.mtime = st.st_mtim;
  v.ctime = st.st_ctim;
  return v;
}

// The last file parsed, kept for the look-ups that follow (a run asks one file dozens of
// times).
struct Parsed {
  std::string file;
  Version version;
  Ini::Document doc;
};

Parsed& Last() {
  static Parsed last;
  return last;
}

// The file's bytes read through its open descriptor to its end (sizeHint: what fstat
// said); false when a read fails.
bool ReadAll(int fd, std::size_t sizeHint, std::string* bytes) {
  std::size_t capacity = sizeHint + 1;
  std::unique_ptr<char[]> buffer(new char[capacity]);
  std::size_t got = 0;
  for (;;) {
    if (got == capacity) {
      std::unique_ptr<char[]> larger(new char[capacity * 2]);
      std::copy(buffer.get(), buffer.get() + got, larger.get());
      buffer.swap(larger);
      capacity *= 2;
    }
    ssize_t n = read(fd, buffer.get() + got, capacity - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes->assign(buffer.get(), got);
  return true;
}

const Ini::Document& Empty() {
  static const Ini::Document empty = Ini::Parse(std::string());
  return empty;
}

// The parsed file: as parsed before while it is unchanged, else read and parsed anew.
// Empty when it is missing, not a regular file or unreadable. A bare name would be
// looked for in the Windows folder, which this host does not have.
const Ini::Document& Load(const std::string& file) {
  if (file.find('/') == std::string::npos && file.find('\\') == std::string::npos) return Empty();
  struct stat st;
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Empty();
  Parsed& last = Last();
  if (last.file == file && last.version == VersionOf(st)) return last.doc;
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Empty();
  // The version is taken before the bytes: a change while they are read shows at the
  // next look-up, which then reads the file again.
  struct stat now;
  std::string bytes;
  bool read = fstat(fd, &now) == 0 && S_ISREG(now.st_mode) &&
              ReadAll(fd, static_cast<std::size_t>(now.st_size), &bytes);
  close(fd);
  if (!read) return Empty();
  last.file.clear();
  last.doc = Ini::Parse(bytes);
  last.file = file;
  last.version = VersionOf(now);
  return last.doc;
}

}  // namespace

std::size_t GetString(const std::string& section, const std::string* key, char* buffer, std::size_t size,
                      const std::string& file) {
  return Ini::GetString(Load(file), section, key, buffer, size);
}

}  // namespace ProfileReader
