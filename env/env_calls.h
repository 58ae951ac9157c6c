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

// ---- Locations ----

std::string GetTemp();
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
std::string GetLogFileName();
std::string GetTimeStamp();
std::string FormatTimeStamp(const std::tm& tm);

// ---- Launcher paths ----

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
