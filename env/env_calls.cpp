/*
 * Records the launcher's own path at start-up and answers queries about the platform, the system
 * version, the user's folders and the launcher's file names. Outside values come through Reads(),
 * and GetTemp creates its folder through Effects(); the decisions sit in functions that take plain
 * values or a callback, such as PlatformTagFrom and PosixHome, so they can be run without the
 * system. The recorded path, its flags and the first unconverted folder are process-wide state. A
 * path must be recorded before ModulePath, ApplicationName, GetModuleDir or GetLogFileName have
 * anything to give.
 */
#include "env/env_calls.h"

#include <cstdio>

#include "env/host_rules.h"
#include "env/log_scopes.h"
#include "env/notes.h"
#include "env/system.h"

namespace EnvCalls {

namespace {
// Function-local statics: each store is built on first use, so it is ready even for code that runs
// before main.
std::string& ModulePathStore() {
  static std::string path;
  return path;
}
std::string& AppNameStore() {
  static std::string name;
  return name;
}
bool& ModulePathCutStore() {
  static bool cut = false;
  return cut;
}
bool& ModulePathOutsideStore() {
  static bool outside = false;
  return outside;
}
}  // namespace

bool InitApplication(const char* argv0) {
  std::string path;
  bool cut = false;
  bool outside = false;
  // An empty answer counts as a failure too; nothing is recorded then and the accessors stay as
  // they were.
  if (!Host::ResolveModulePath(argv0, &path, &cut, &outside) || path.empty()) return false;
  return RecordApplication(argv0 ? argv0 : "", path, cut, outside);
}

bool RecordApplication(const std::string& startedBy, const std::string& path, bool cut, bool outsideCodePage) {
  SetModulePath(path, cut);
  // Must follow SetModulePath, which resets this flag to false.
  ModulePathOutsideStore() = outsideCodePage;
  // An exact path is good only if it yields a name: "kit/.exe" is recorded but gives an empty
  // name, hence false.
  if (!cut && !outsideCodePage) return !ApplicationName().empty();
  // The run reports such a path once its log is known. The path's own file name may be
  // lost: the name the launcher was started by stands for it in the log file's name.
  std::string name = ApplicationNameFromPath(startedBy);
  // When startedBy yields no name either, the one SetModulePath took from the path stays.
  if (!name.empty()) AppNameStore() = name;
  return true;
}

void SetModulePath(const std::string& path, bool cut) {
  ModulePathStore() = path;
  AppNameStore() = ApplicationNameFromPath(path);
  ModulePathCutStore() = cut;
  ModulePathOutsideStore() = false;
}

// These references are to the stores themselves: they stay valid, but their text changes when
// another path is recorded.
const std::string& ModulePath() { return ModulePathStore(); }
bool ModulePathCut() { return ModulePathCutStore(); }
bool ModulePathOutsideCodePage() { return ModulePathOutsideStore(); }
const std::string& ApplicationName() { return AppNameStore(); }

// Takes the later of the two separators when the rules' own is not '/': in "C:\Kit/setup.v2.exe"
// the backslash is at 2 and the slash at 6, so the file is "setup.v2.exe" and the name "setup.v2".
// The dot is sought in the file part alone, so a dot in a folder's name cuts nothing.
std::string ApplicationNameFromPath(const std::string& path, const Mbcs::LeadTable& t) {
  std::size_t slash = Mbcs::FindLast(path, HostRules::Sep(), t);
  if (HostRules::Sep() != '/') {
    std::size_t fwd = Mbcs::FindLast(path, '/', t);
    if (fwd != std::string::npos && (slash == std::string::npos || fwd > slash)) slash = fwd;
  }
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = Mbcs::FindLast(file, '.', t);
  return dot == std::string::npos ? file : file.substr(0, dot);
}

// ---- Platform and version ----

std::string GetOs() { return PlatformTagFrom(Reads().ProbePlatform()); }

// Each probe field counts only if the ones tested before it hold, so the order of the tests
// matters. A plain "win" leaves no note.
std::string PlatformTagFrom(const Host::PlatformProbe& probe) {
  if (!probe.kernelLoaded) {
    EnvNotes::Info(LogScope::kGetOs, "No handle");
    return std::string();
  }
  if (!probe.entryPresent) {
    EnvNotes::Info(LogScope::kIsWow64, "is64ProcAdd is FALSE");
    return std::string();
  }
  if (!probe.querySucceeded) {
    EnvNotes::Info(LogScope::kIsWow64, "rc(is64) FALSE.");
    return std::string();
  }
  if (probe.is64BitOs) {
    EnvNotes::Info(LogScope::kIsWow64, "true");
    return "wx6";
  }
  return "win";
}

double GetWinVerNum(unsigned field) {
  return GetWinVerNumWith(
      field, [](bool extended, Host::VersionRecord* r) { return Reads().ReadVersion(extended, r); });
}

double GetWinVerNumWith(unsigned field, const VersionReader& read) {
  Host::VersionRecord record;
  if (!read(true, &record)) {
    // Drops whatever the failed extended read may have written, so fields the basic read does not
    // fill keep their defaults.
    record = Host::VersionRecord();
    if (!read(false, &record)) {
      EnvNotes::Info(LogScope::kGetWinVerNum, "GetVersionEx NULL");
      return 0;
    }
  }
  switch (field) {
    case Minor: return double(record.minor);
    case ServicePackMajor: return double(record.servicePackMajor);
    case ServicePackMinor: return double(record.servicePackMinor);
    // Major and any unknown field number, such as 0 or 5, give the major version.
    default: return double(record.major);
  }
}

// ---- Folders the system names ----

namespace {
UnconvertedFolder& FirstUnconvertedStore() {
  static UnconvertedFolder first;
  return first;
}
}  // namespace

// The first note wins. A non-empty source is what marks the store as taken, so callers must pass
// one.
void NoteUnconvertedFolder(const std::string& source, const std::string& folder) {
  if (AnyUnconvertedFolder()) return;
  FirstUnconvertedStore() = UnconvertedFolder{source, folder};
}

const UnconvertedFolder& FirstUnconvertedFolder() { return FirstUnconvertedStore(); }
bool AnyUnconvertedFolder() { return !FirstUnconvertedStore().source.empty(); }
void ForgetUnconvertedFolders() { FirstUnconvertedStore() = UnconvertedFolder(); }

// ---- Locations ----

std::string GetTemp() {
  Host::AnsiText folder;
  std::string source = "TMP";
  if (!Reads().GetEnv("TMP", &folder) || folder.text.empty()) {
    // Starts afresh, so nothing of TMP is left when TEMP is read; source follows along to name the
    // right variable in a note.
    folder = Host::AnsiText();
    source = "TEMP";
    Reads().GetEnv("TEMP", &folder);
    if (folder.text.empty() && HostRules::Sep() == '/') {
      source = "TMPDIR";
      if (!Reads().GetEnv("TMPDIR", &folder) || folder.text.empty()) folder = Host::AnsiText{"/tmp", true};
    }
  }
  // Checked before the folder is created, as the text may name another folder.
  if (!folder.exact) {
    NoteUnconvertedFolder(source, folder.text);
    return std::string();
  }
  int rc = Effects().CreateFolderTree(folder.text);
  // "Already there" is as good as created. A plain file at the path can pass here as well, which
  // is why IsDirectory has the last word below.
  if (rc != Host::kFolderCreated && rc != Host::kFolderFileExists && rc != Host::kFolderAlreadyExists) {
    EnvNotes::Warning(LogScope::kTempInvalid, folder.text);
    return std::string();
  }
  if (Reads().IsDirectory(folder.text)) {
    EnvNotes::Info(LogScope::kTempChosen, folder.text);
    return folder.text;
  }
  EnvNotes::Warning(LogScope::kTempNotFolder, folder.text);
  return std::string();
}

std::string GetUserDataDir() {
  if (HostRules::Windows()) {
    Host::AnsiText profile;
    const bool set = Reads().GetEnv("USERPROFILE", &profile);
    // Stops here rather than falling back to the account's folder, so that the note is what the
    // caller finds.
    if (set && !profile.exact) {
      NoteUnconvertedFolder("USERPROFILE", profile.text);
      return std::string();
    }
    const std::string home =
        WindowsProfile(set, profile.text, [](std::string* account) { return Reads().AccountHome(account); });
    return WindowsUserDataDir(!home.empty(), home, GetWinVerNum(Major));
  }
  Host::AnsiText xdg, home;
  bool xdgSet = Reads().GetEnv("XDG_DATA_HOME", &xdg);
  bool homeSet = Reads().GetEnv("HOME", &home);
  return PosixUserDataDir(xdgSet, xdg.text, PosixHome(homeSet, home.text, [](std::string* account) {
                            return Reads().AccountHome(account);
                          }));
}

std::string PosixHome(bool homeSet, const std::string& home,
                      const std::function<bool(std::string*)>& accountHome) {
  // The account is looked up only when HOME is not absolute, and its answer must be absolute as
  // well: "ann" with an account home "relative" gives "ann".
  if (homeSet && !home.empty() && home[0] == '/') return home;
  std::string account;
  if (accountHome(&account) && !account.empty() && account[0] == '/') return account;
  return homeSet ? home : std::string();
}

std::string WindowsProfile(bool profileSet, const std::string& profile,
                           const std::function<bool(std::string*)>& accountHome) {
  if (profileSet && !profile.empty()) return profile;
  std::string account;
  if (accountHome(&account) && !account.empty()) return account;
  return std::string();
}

// Version 0, which GetWinVerNum gives when nothing could be read, takes the older layout.
std::string WindowsUserDataDir(bool profileSet, const std::string& profile, double majorVersion) {
  std::string dir = profileSet ? profile : std::string();
  dir += majorVersion >= 6 ? "\\AppData\\Local\\" : "\\Local Settings\\Application Data\\";
  return dir + "Tarvok\\TarvokPlover";
}

std::string PosixUserDataDir(bool xdgSet, const std::string& xdg, const std::string& home) {
  if (xdgSet && !xdg.empty() && xdg[0] == '/') return xdg + "/Tarvok/TarvokPlover";
  return home + "/.local/share/Tarvok/TarvokPlover";
}

std::string GetProfileDir() {
  if (HostRules::Windows()) {
    Host::AnsiText profile;
    return Reads().GetEnv("USERPROFILE", &profile) && profile.exact ? profile.text : std::string();
  }
  Host::AnsiText home;
  bool homeSet = Reads().GetEnv("HOME", &home);
  return PosixHome(homeSet, home.text, [](std::string* account) { return Reads().AccountHome(account); });
}

// Works on the text alone, byte for byte; the file system is not asked.
bool IsInsideFolder(const std::string& path, const std::string& folder, char sep) {
  std::string base = folder;
  while (!base.empty() && (base.back() == sep || base.back() == '/')) base.pop_back();
  // "/" is stripped to nothing and "C:\" to "C:"; both are roots and refused.
  if (base.empty() || base.back() == ':') return false;
  // The length test comes first so that path[base.size()] exists and something follows it. For
  // "/a/b", "/a/b/" is too short and "/a/bc/d" has no separator at 4.
  if (path.size() <= base.size() + 1 || path.compare(0, base.size(), base) != 0 || path[base.size()] != sep) {
    return false;
  }
  // No step back out of the folder.
  std::size_t start = 0;
  // Runs one past the end so that the last step is tested too: "/a/b/.." is refused, while
  // "/a/b/..x" is let through.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == sep || path[i] == '/') {
      if (path.compare(start, i - start, "..") == 0 && i - start == 2) return false;
      start = i + 1;
    }
  }
  return true;
}

// The time is read anew at each call, so a caller that needs the same name again must keep it.
std::string GetLogFileName() { return ApplicationName() + "_" + GetTimeStamp() + ".log"; }

std::string GetTimeStamp() { return FormatTimeStamp(Host::LocalTime()); }

// Years count from 1900 and months from 0, hence the additions. Dots part the time because Windows
// file names cannot hold a colon.
std::string FormatTimeStamp(const std::tm& tm) {
  return std::to_string(tm.tm_year + 1900) + '-' + std::to_string(tm.tm_mon + 1) + '-' +
         std::to_string(tm.tm_mday) + '-' + std::to_string(tm.tm_hour) + '.' + std::to_string(tm.tm_min) + '.' +
         std::to_string(tm.tm_sec);
}

// ---- Launcher paths ----

std::string GetCurrentDir() { return Reads().CurrentDir().text; }

std::string GetModuleDir() { return FolderOf(ModulePath()); }

// The table keeps a double-byte character's second byte from being taken for the separator.
// "C:\setup.exe" gives "C:", without the backslash.
std::string FolderOf(const std::string& path, char sep, const Mbcs::LeadTable& t) {
  std::size_t cut = Mbcs::FindLast(path, sep, t);
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string ToBackslashes(const std::string& path) {
  std::string out = path;
  // Needs no lead table: '/' is below the second-byte range of the double-byte Windows code pages.
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::string ToHostSeparators(const std::string& path) {
  return HostRules::Windows() ? ToBackslashes(path) : path;
}

}  // namespace EnvCalls
