// What the host system answers about itself. One implementation per host
// (host_env_win32.cpp, host_env_posix.cpp); the decisions built on these answers
// live in env_calls.cpp.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

namespace Host {

// The path separator of this host: "\\" on Windows, "/" on POSIX.
extern const char kSep;

// Results of CreateFolderTree, with the Windows shell's numbering.
enum : int {
  kFolderCreated = 0,
  kFolderFileExists = 80,
  kFolderAlreadyExists = 183,
  kFolderBadPath = 161,
};

bool IsLeadByte(unsigned char b);

// The value of an environment variable; false when it is not set.
bool GetEnv(const std::string& name, std::string* value);

// The home folder the password database gives the process's user (getpwuid_r); false
// where it gives none (always on Windows, which has no such database).
bool AccountHome(std::string* home);

// Creates an absolute folder with its missing parents. Returns kFolderCreated,
// kFolderAlreadyExists (or kFolderFileExists) when it is there already, another code
// on failure; a relative or empty path fails.
int CreateFolderTree(const std::string& path);

// Attributes readable and naming a directory.
bool IsDirectory(const std::string& path);

// A file or folder of that name exists.
bool PathExists(const std::string& path);

// The current directory; empty when the system cannot tell.
std::string CurrentDir();

bool SetCurrentDir(const std::string& path);

// The full path of a possibly relative name; empty on failure.
std::string FullPath(const std::string& path);

// The launcher's own executable path, as the system reports it for this process.
// argv0 is the first entry of the argument vector (used where the system keeps no record).
// When the system's answer filled its whole buffer, the path is cut: *path holds the cut
// text and *cut (when given) is set; it is cleared otherwise.
bool ResolveModulePath(const char* argv0, std::string* path, bool* cut = nullptr);

// Whether a system call that copies a path into a buffer of `size` characters and answers
// with `count` has cut the path: GetModuleFileNameA answers the buffer's size then, and
// readlink fills the buffer.
inline bool AnswerFillsBuffer(std::size_t count, std::size_t size) { return count >= size; }
// The buffer the Windows launcher reads its own path into (MAX_PATH characters).
constexpr std::size_t kWindowsModulePathBuffer = 260;

// Local broken-down time of now.
std::tm LocalTime();

// Answers behind the platform tag.
struct PlatformProbe {
  bool kernelLoaded = false;  // the system module is loaded
  bool entryPresent = false;  // the WOW64 query exists
  bool querySucceeded = false;
  bool is64BitOs = false;  // the process runs on a 64-bit system
  bool wow64 = false;      // the WOW64 query's own answer: a 32-bit process on 64-bit Windows
};
PlatformProbe ProbePlatform();

// The system's version record; false when it cannot be read in that layout.
struct VersionRecord {
  unsigned long major = 0, minor = 0;
  unsigned short servicePackMajor = 0, servicePackMinor = 0;
};
bool ReadVersion(bool extended, VersionRecord* record);

}  // namespace Host
