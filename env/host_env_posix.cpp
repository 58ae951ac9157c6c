#include "env/host_env.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <vector>

namespace Host {

const char kSep = '/';

// Text is UTF-8 here: no ASCII byte is ever part of a longer character.
bool IsLeadByte(unsigned char) { return false; }

int AnsiCodePage() { return 0; }

bool GetEnv(const std::string& name, AnsiText* value) {
  const char* v = std::getenv(name.c_str());
  if (!v) return false;
  *value = AnsiText{v, true};
  return true;
}

bool AccountHome(std::string* home) {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
  for (;;) {
    struct passwd entry;
    struct passwd* found = nullptr;
    int rc = getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found);
    if (rc == ERANGE && buf.size() < (1u << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (rc != 0 || !found || !found->pw_dir) return false;
    *home = found->pw_dir;
    return true;
  }
}

int CreateFolderTree(const std::string& path) {
  if (path.empty() || path[0] != '/') return kFolderBadPath;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? kFolderAlreadyExists : kFolderFileExists;
  // Create each missing level from the root down.
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string part = path.substr(0, pos);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  }
  return (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? kFolderCreated : kFolderFileExists;
}

int CreatePrivateFolder(const std::string& path) {
  if (path.empty() || path[0] != '/') return kFolderBadPath;
  // mkdir never follows a link at the name: it fails with EEXIST.
  if (mkdir(path.c_str(), 0700) == 0) return kFolderCreated;
  return errno == EEXIST ? kFolderAlreadyExists : errno;
}

std::string AccountSid() { return std::string(); }

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool MayRun(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

AnsiText CurrentDir() {
  char buf[PATH_MAX];
  return AnsiText{getcwd(buf, sizeof buf) ? std::string(buf) : std::string(), true};
}

bool SetCurrentDir(const std::string& path, int* error) {
  if (chdir(path.c_str()) == 0) return true;
  if (error) *error = errno;
  return false;
}

namespace {
// "/" followed by the path with "." and ".." folded, no links resolved.
std::string Lexical(const std::string& absolute) {
  std::string out;
  std::size_t i = 0;
  while (i < absolute.size()) {
    std::size_t j = absolute.find('/', i);
    if (j == std::string::npos) j = absolute.size();
    std::string part = absolute.substr(i, j - i);
    if (part == "..") {
      std::size_t cut = out.rfind('/');
      out.erase(cut == std::string::npos ? 0 : cut);
    } else if (!part.empty() && part != ".") {
      out += '/';
      out += part;
    }
    i = j + 1;
  }
  if (!absolute.empty() && absolute.back() == '/' && !out.empty()) out += '/';
  return out.empty() ? "/" : out;
}
}  // namespace

AnsiText FullPath(const std::string& path) {
  if (path.empty()) return AnsiText();
  if (path[0] == '/') return AnsiText{Lexical(path), true};
  std::string cwd = CurrentDir().text;
  if (cwd.empty()) return AnsiText();
  return AnsiText{Lexical(cwd + "/" + path), true};
}

LibrarySearch RestrictLibrarySearch() { return LibrarySearch::kUnchanged; }

AnsiText ToAnsi(const std::string& utf8) { return AnsiText{utf8, true}; }

bool WideCommandLine(std::string*) { return false; }

namespace {
// Whether the file is the running program itself: the same device and inode as
// /proc/self/exe.
bool IsRunningProgram(const std::string& path) {
  struct stat self, other;
  return stat("/proc/self/exe", &self) == 0 && stat(path.c_str(), &other) == 0 && self.st_dev == other.st_dev &&
         self.st_ino == other.st_ino;
}
}  // namespace

bool ResolveModulePath(const char* argv0, std::string* path, bool* cut, bool* outsideCodePage) {
  // The path the launcher was started by, made absolute, links left as they are, so
  // that a link in a kit folder names the kit and the application.
  if (cut) *cut = false;
  if (outsideCodePage) *outsideCodePage = false;
  std::string arg = argv0 ? argv0 : "";
  if (arg.find('/') != std::string::npos) {
    *path = FullPath(arg).text;
    return !path->empty();
  }
  // A bare name: the PATH entry it was found by, when that is this very program (another
  // kit earlier in PATH may hold a program of the same name).
  AnsiText pathVariable;
  if (!arg.empty() && GetEnv("PATH", &pathVariable)) {
    const std::string& dirs = pathVariable.text;
    std::size_t i = 0;
    while (i <= dirs.size()) {
      std::size_t j = dirs.find(':', i);
      if (j == std::string::npos) j = dirs.size();
      std::string dir = dirs.substr(i, j - i);
      std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + arg;
      if (access(candidate.c_str(), X_OK) == 0 && !IsDirectory(candidate) && IsRunningProgram(candidate)) {
        *path = FullPath(candidate).text;
        return !path->empty();
      }
      i = j + 1;
    }
  }
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0) return false;
  if (cut) *cut = AnswerFillsBuffer(static_cast<std::size_t>(n), sizeof buf);
  path->assign(buf, static_cast<std::size_t>(n));
  return true;
}

std::tm LocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}

PlatformProbe ProbePlatform() {
  PlatformProbe p;
  p.kernelLoaded = true;
  p.entryPresent = true;
  struct utsname u;
  if (uname(&u) != 0) return p;
  p.querySucceeded = true;
  std::string machine = u.machine;
  p.is64BitOs = sizeof(void*) == 8 || machine.find("64") != std::string::npos;
  return p;
}

bool ReadVersion(bool, VersionRecord* record) {
  struct utsname u;
  if (uname(&u) != 0) return false;
  unsigned long major = 0, minor = 0;
  if (std::sscanf(u.release, "%lu.%lu", &major, &minor) < 1) return false;
  record->major = major;
  record->minor = minor;
  record->servicePackMajor = record->servicePackMinor = 0;
  return true;
}

}  // namespace Host
