// Queries of the host environment. They never fail towards the caller: problems give a
// defined result (an empty string, 0) and at most one log entry (through env/notes.h).
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "env/host_env.h"
#include "env/host_rules.h"
#include "env/mbcs.h"

namespace EnvCalls {

// ---- Application name (recorded once at start-up) ----

// Records the launcher's own path; false when it cannot be determined. A path the
// system answered cut is recorded as it came, and ModulePathCut tells so.
bool InitApplication(const char* argv0);
// InitApplication's record of the path the system answered (cut or not, with characters
// outside the ANSI code page or not) for a launcher started by the name startedBy.
bool RecordApplication(const std::string& startedBy, const std::string& path, bool cut,
                       bool outsideCodePage = false);
// Records a given path instead (tests); cut as the system would have answered it.
void SetModulePath(const std::string& path, bool cut = false);
const std::string& ModulePath();
// Whether the recorded path is cut: no file beside it may be trusted to be the kit's.
bool ModulePathCut();
// Whether the recorded path holds characters the ANSI code page lacks ('?' in their place)
// and has no short form without them: it may name another folder, a look-alike.
bool ModulePathOutsideCodePage();
// The executable's file name without folder and extension.
const std::string& ApplicationName();
std::string ApplicationNameFromPath(const std::string& path, const Mbcs::LeadTable& t = Mbcs::Active());

// ---- Platform and version ----

enum VersionField : unsigned { Major = 1, Minor = 2, ServicePackMajor = 3, ServicePackMinor = 4 };

// "wx6", "win" or empty.
std::string GetOs();
std::string PlatformTagFrom(const Host::PlatformProbe& probe);

double GetWinVerNum(unsigned field);
using VersionReader = std::function<bool(bool extended, Host::VersionRecord*)>;
double GetWinVerNumWith(unsigned field, const VersionReader& read);

// ---- Folders the system names ----

// A folder the run takes from the system rather than from its properties file (TMP, TEMP,
// USERPROFILE, the current folder, a path made full against it) that has characters the
// ANSI code page lacks and no short form without them: read in that code page it could
// name another folder, a look-alike. The queries below note each one they meet and make
// nothing of it; the run stops before anything is made or written.
struct UnconvertedFolder {
  std::string source;  // what named it: "TMP", "the full path of -applogloc rel.log"
  std::string folder;  // its text in the code page, '?' for each character it lacks
};
void NoteUnconvertedFolder(const std::string& source, const std::string& folder);
// The first noted since ForgetUnconvertedFolders; its source is empty when there is none.
const UnconvertedFolder& FirstUnconvertedFolder();
bool AnyUnconvertedFolder();
void ForgetUnconvertedFolders();

// ---- Locations ----

// The temporary folder (TMP, else TEMP; on POSIX then TMPDIR, /tmp), created. A value
// without a form in the code page is noted and gives empty, with nothing created.
std::string GetTemp();
// The per-user data folder. A USERPROFILE without a form in the code page is noted and
// gives empty.
std::string GetUserDataDir();
// The user's profile folder on Windows: USERPROFILE when it is set and not empty, else the
// profile folder of the account the process runs as, else empty (never the root of the
// current drive in its place).
std::string WindowsProfile(bool profileSet, const std::string& profile,
                           const std::function<bool(std::string*)>& accountHome);
std::string WindowsUserDataDir(bool profileSet, const std::string& profile, double majorVersion);
std::string PosixUserDataDir(bool xdgSet, const std::string& xdg, const std::string& home);
// The user's home: HOME when it is an absolute path, else the password database's
// answer when that is one, else HOME as it stands.
std::string PosixHome(bool homeSet, const std::string& home,
                      const std::function<bool(std::string*)>& accountHome);
// The account's own profile folder: USERPROFILE on Windows, the home (PosixHome) on
// POSIX; empty when unknown (a USERPROFILE without a form in the code page included).
std::string GetProfileDir();
// Whether the path lies inside the folder: the folder's text (trailing separators left
// out, and never a bare root), a separator, then more, with no ".." step anywhere.
bool IsInsideFolder(const std::string& path, const std::string& folder, char sep = HostRules::Sep());
std::string GetLogFileName();
std::string GetTimeStamp();
std::string FormatTimeStamp(const std::tm& tm);

// ---- Launcher paths ----

// The current directory (with '?' for what the code page lacks, where it has no form there).
std::string GetCurrentDir();
std::string GetModuleDir();
// The folder part of a path: everything before its last separator, or empty.
std::string FolderOf(const std::string& path, char sep = HostRules::Sep(),
                     const Mbcs::LeadTable& t = Mbcs::Active());
// Every "/" turned into "\\".
std::string ToBackslashes(const std::string& path);
// A configured path in the separator of the rules in force: ToBackslashes under the
// Windows rules, unchanged under the POSIX rules.
std::string ToHostSeparators(const std::string& path);

}  // namespace EnvCalls
