// What the host system answers about itself. One implementation per host
// (host_env_win32.cpp, host_env_posix.cpp); the decisions built on these answers
// live in env_calls.cpp.
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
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
// The ANSI code page the narrow system calls use (GetACP); 0 on POSIX, which has none.
int AnsiCodePage();

// Text in the ANSI code page the narrow system calls use, converted from the system's
// UTF-16 text without look-alikes: a character the code page lacks becomes '?' and clears
// `exact`.
struct AnsiText {
  std::string text;
  bool exact = true;
};

// The value of an environment variable; false when it is not set. On Windows read in
// UTF-16 and converted exactly; a value that does not convert but names a file or folder
// whose short (8.3) form does comes in that form (a folder named in the environment is
// then used by its short name); else `exact` is cleared.
bool GetEnv(const std::string& name, AnsiText* value);

// The home folder the system's account records give the process's user, whatever the
// environment says: on POSIX the password database's (getpwuid_r), on Windows the profile
// folder the shell gives for the process's token (not from USERPROFILE); false where
// there is none, or, on Windows, where its path has characters outside the ANSI code page
// and no short form without them (it comes in that short form where it has one).
bool AccountHome(std::string* home);

// Creates an absolute folder with its missing parents. Returns kFolderCreated,
// kFolderAlreadyExists (or kFolderFileExists) when it is there already, another code
// on failure; a relative or empty path fails.
int CreateFolderTree(const std::string& path);

// Creates one new folder that the process's account alone may use: on Windows with an
// access list of its own that grants that account full control and inherits nothing, on
// POSIX with mode 0700. Made only as new: kFolderAlreadyExists when anything of that name
// is there already (a link included, never followed); another code on failure.
int CreatePrivateFolder(const std::string& path);
// The Windows access list of such a folder, for the account's SID in its string form:
// protected from inheritance, full control for that account alone, passed on to what is
// made inside it.
inline std::string PrivateFolderSddl(const std::string& sid) { return "D:P(A;OICI;FA;;;" + sid + ")"; }
// The Windows access list of a file or pipe for the account alone: protected from
// inheritance, full control for that account alone.
inline std::string PrivateFileSddl(const std::string& sid) { return "D:P(A;;FA;;;" + sid + ")"; }

// Windows only (nothing on POSIX uses them): the string form of the SID of the account the
// process runs as, empty when it cannot be had; and the security attributes that make a
// new folder (kFolder, PrivateFolderSddl) or file or pipe (kFile, PrivateFileSddl) for
// that account alone, for the call that creates it. attributes() is the
// SECURITY_ATTRIBUTES to pass, null when they could not be made, error() then holding the
// system's code.
std::string AccountSid();
class PrivateAccess {
 public:
  enum class Kind { kFolder, kFile };
  PrivateAccess(Kind kind, bool inheritHandle);
  ~PrivateAccess();
  PrivateAccess(const PrivateAccess&) = delete;
  PrivateAccess& operator=(const PrivateAccess&) = delete;
  void* attributes() const { return attributes_; }
  int error() const { return error_; }

 private:
  void* descriptor_ = nullptr;
  void* attributes_ = nullptr;
  int error_ = 0;
};

// Attributes readable and naming a directory.
bool IsDirectory(const std::string& path);

// A file or folder of that name exists.
bool PathExists(const std::string& path);

// A file of that name that this process may start: on POSIX a regular file this account
// may execute; on Windows any file (what it holds is CreateProcess's to judge).
bool MayRun(const std::string& path);

// The current directory; empty when the system cannot tell. On Windows read in UTF-16:
// a folder whose name does not convert comes by its short form where that converts, else
// not exact.
AnsiText CurrentDir();

// False on failure, with the system's code (errno, the last error) in *error when given.
bool SetCurrentDir(const std::string& path, int* error = nullptr);

// The full path of a possibly relative name; empty on failure. On Windows made in UTF-16
// and converted exactly: a name taken against a current folder outside the code page is
// joined to that folder's short form; else the path's own short form where it converts;
// else not exact.
AnsiText FullPath(const std::string& path);

// UTF-8 text (the portable form of the system's UTF-16 text) in the ANSI code page. On
// POSIX, whose system calls take the bytes as they are, the text itself, exact.
AnsiText ToAnsi(const std::string& utf8);

// The process's command line as the system keeps it, in UTF-8, the program first; false
// where the system keeps none (POSIX, whose arguments come as a vector of bytes).
bool WideCommandLine(std::string* utf8);

// Which form of a path a program whose calls take ANSI text may use: the long form when it
// converts exactly, else the short (8.3) form when there is one that does; null when
// neither names the file exactly.
inline const AnsiText* ExactPathForm(const AnsiText& longForm, const AnsiText* shortForm) {
  if (longForm.exact) return &longForm;
  if (shortForm && shortForm->exact && !shortForm->text.empty()) return shortForm;
  return nullptr;
}

// The launcher's own executable path, as the system reports it for this process.
// argv0 is the first entry of the argument vector (used where the system keeps no record).
// When the system's answer filled its whole buffer, the path is cut: *path holds the cut
// text and *cut (when given) is set; it is cleared otherwise. A path with characters
// outside the ANSI code page comes with its folder in the short form when that and the
// file's own name have none; else *path holds the text with '?' in their place and
// *outsideCodePage (when given) is set.
bool ResolveModulePath(const char* argv0, std::string* path, bool* cut = nullptr,
                       bool* outsideCodePage = nullptr);

// Whether a system call that copies a path into a buffer of `size` characters and answers
// with `count` has cut the path: GetModuleFileNameA answers the buffer's size then, and
// readlink fills the buffer.
inline bool AnswerFillsBuffer(std::size_t count, std::size_t size) { return count >= size; }
// The buffer the Windows launcher reads its own path into (MAX_PATH characters).
constexpr std::size_t kWindowsModulePathBuffer = 260;

// How far the libraries the process loads by name are kept to the system's own folder.
enum class LibrarySearch {
  kSystemFolderOnly,   // SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) took
  kCurrentFolderOut,   // only the current folder left out (SetDllDirectoryW(L""))
  kUnchanged,          // neither call was there or took
};
// The decision: the system-folder-only search where the system has the call (Windows 8
// on, Windows 7 with KB2533623), else at least the current folder left out. setDefault is
// empty where the system lacks the call; each answers whether it took.
inline LibrarySearch RestrictLibrarySearchWith(const std::function<bool()>& setDefault,
                                               const std::function<bool()>& clearDirectory) {
  if (setDefault && setDefault()) return LibrarySearch::kSystemFolderOnly;
  if (clearDirectory && clearDirectory()) return LibrarySearch::kCurrentFolderOut;
  return LibrarySearch::kUnchanged;
}
// Done first thing by the Windows programs, before any library is loaded on demand (a
// planted uxtheme.dll or version.dll beside an elevated launcher); nothing to do on POSIX,
// whose programs load no library from their own folder.
LibrarySearch RestrictLibrarySearch();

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
