/*
 * Answers the launcher's questions about its host: where the program lies and what it is called,
 * which platform and version it runs on, and which folders hold temporary and user data. Several
 * functions that ask the system hand the answers to others that decide from their arguments, so
 * tests can feed in invented hosts. The program's path, name and two flags live in statics filled
 * by RecordApplication or SetModulePath; GetModuleDir and GetLogFileName read them, so recording
 * has to come first.
 */
#include "env/env_calls.h"

#include <cstdio>

#include "env/host_rules.h"
#include "env/notes.h"
#include "env/system.h"

namespace EnvCalls {

namespace {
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

// The answer goes into locals first, so a failed look-up returns false and leaves an earlier
// record as it was.
bool InitApplication(const char* argv0) {
  std::string path;
  bool cut = false;
  bool outside = false;
  if (!Host::ResolveModulePath(argv0, &path, &cut, &outside) || path.empty()) return false;
  return RecordApplication(argv0 ? argv0 : "", path, cut, outside);
}

bool RecordApplication(const std::string& startedBy, const std::string& path, bool cut, bool outsideCodePage) {
  // SetModulePath clears the outside flag, so the flag has to be stored after this call or it
  // would be lost.
  SetModulePath(path, cut);
  ModulePathOutsideStore() = outsideCodePage;
  if (!cut && !outsideCodePage) return !ApplicationName().empty();
  // The run reports such a path once its log is known. The path's own file name may be
  // lost: the name the launcher was started by stands for it in the log file's name.
  std::string name = ApplicationNameFromPath(startedBy);
  // An empty name here leaves the one SetModulePath took from the path.
  if (!name.empty()) AppNameStore() = name;
  return true;
}

void SetModulePath(const std::string& path, bool cut) {
  ModulePathStore() = path;
  AppNameStore() = ApplicationNameFromPath(path);
  ModulePathCutStore() = cut;
  ModulePathOutsideStore() = false;
}

const std::string& ModulePath() { return ModulePathStore(); }
bool ModulePathCut() { return ModulePathCutStore(); }
bool ModulePathOutsideCodePage() { return ModulePathOutsideStore(); }
const std::string& ApplicationName() { return AppNameStore(); }

// Only the last extension goes: setup.v2.exe gives setup.v2. The lead table keeps the second byte
// of a double-byte character from being taken for a separator.
std::string ApplicationNameFromPath(const std::string& path, const Mbcs::LeadTable& t) {
  std::size_t slash = Mbcs::FindLast(path, HostRules::Sep(), t);
  if (HostRules::Sep() != '/') {
    std::size_t fwd = Mbcs::FindLast(path, '/', t);
    // Either separator may end the folder, and the later one wins. The npos test is needed because
    // npos is the largest size_t, so fwd > slash could not hold when the first search found
    // nothing.
    if (fwd != std::string::npos && (slash == std::string::npos || fwd > slash)) slash = fwd;
  }
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = Mbcs::FindLast(file, '.', t);
  return dot == std::string::npos ? file : file.substr(0, dot);
}

// ---- Platform and version ----

std::string GetOs() { return PlatformTagFrom(Reads().ProbePlatform()); }

// Each flag counts only once those before it hold: with querySucceeded false, a set is64BitOs is
// ignored and the tag stays empty. A win result logs nothing.
std::string PlatformTagFrom(const Host::PlatformProbe& probe) {
  if (!probe.kernelLoaded) {
    EnvNotes::Info("EnvCalls::GetOs", "No handle");
    return std::string();
  }
  if (!probe.entryPresent) {
    EnvNotes::Info("EnvCalls::isWow64", "is64ProcAdd is FALSE");
    return std::string();
  }
  if (!probe.querySucceeded) {
    EnvNotes::Info("EnvCalls::isWow64", "rc(is64) FALSE.");
    return std::string();
  }
  if (probe.is64BitOs) {
    EnvNotes::Info("EnvCalls::isWow64", "true");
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
    // The failed extended read may have filled part of the record; a fresh one keeps that out of
    // the basic answer.
    record = Host::VersionRecord();
    if (!read(false, &record)) {
      EnvNotes::Info("EnvCalls::GetWinVerNum", "GetVersionEx NULL");
      return 0;
    }
  }
  switch (field) {
    case Minor: return double(record.minor);
    case ServicePackMajor: return double(record.servicePackMajor);
    case ServicePackMinor: return double(record.servicePackMinor);
    default: return double(record.major);
  }
}

// ---- Locations ----

std::string GetTemp() {
  std::string folder;
  // An empty variable counts as unset. Once TMP has a value it is final: if that folder turns out
  // unusable, TEMP is not tried.
  if (!Reads().GetEnv("TMP", &folder) || folder.empty()) {
    folder.clear();
    Reads().GetEnv("TEMP", &folder);
    if (folder.empty() && HostRules::Sep() == '/') {
      if (!Reads().GetEnv("TMPDIR", &folder) || folder.empty()) folder = "/tmp";
    }
  }
  int rc = Effects().CreateFolderTree(folder);
  // The two exists codes say only that the name is taken, perhaps by a file, so IsDirectory below
  // has the last word.
  if (rc != Host::kFolderCreated && rc != Host::kFolderFileExists && rc != Host::kFolderAlreadyExists) {
    EnvNotes::Warning("EnvCalls::GetTemp::invalid", folder);
    return std::string();
  }
  if (Reads().IsDirectory(folder)) {
    EnvNotes::Info("EnvCalls::GetTemp::TMP", folder);
    return folder;
  }
  EnvNotes::Warning("EnvCalls::GetTemp::This is not a directory", folder);
  return std::string();
}

std::string GetUserDataDir() {
  if (HostRules::Windows()) {
    std::string profile;
    const bool set = Reads().GetEnv("USERPROFILE", &profile);
    const std::string home =
        WindowsProfile(set, profile, [](std::string* account) { return Reads().AccountHome(account); });
    return WindowsUserDataDir(!home.empty(), home, GetWinVerNum(Major));
  }
  std::string xdg, home;
  bool xdgSet = Reads().GetEnv("XDG_DATA_HOME", &xdg);
  bool homeSet = Reads().GetEnv("HOME", &home);
  return PosixUserDataDir(xdgSet, xdg, PosixHome(homeSet, home, [](std::string* account) {
                            return Reads().AccountHome(account);
                          }));
}

std::string PosixHome(bool homeSet, const std::string& home,
                      const std::function<bool(std::string*)>& accountHome) {
  if (homeSet && !home.empty() && home[0] == '/') return home;
  std::string account;
  if (accountHome(&account) && !account.empty() && account[0] == '/') return account;
  // With no absolute path from either source, a relative HOME is kept, so ann stays ann; an unset
  // one gives an empty string.
  return homeSet ? home : std::string();
}

std::string WindowsProfile(bool profileSet, const std::string& profile,
                           const std::function<bool(std::string*)>& accountHome) {
  if (profileSet && !profile.empty()) return profile;
  std::string account;
  if (accountHome(&account) && !account.empty()) return account;
  return std::string();
}

std::string WindowsUserDataDir(bool profileSet, const std::string& profile, double majorVersion) {
  std::string dir = profileSet ? profile : std::string();
  dir += majorVersion >= 6 ? "\\AppData\\Local\\" : "\\Local Settings\\Application Data\\";
  return dir + "Tarvok\\TarvokPlover";
}

std::string PosixUserDataDir(bool xdgSet, const std::string& xdg, const std::string& home) {
  if (xdgSet && !xdg.empty() && xdg[0] == '/') return xdg + "/Tarvok/TarvokPlover";
  return home + "/.local/share/Tarvok/TarvokPlover";
}

std::string GetLogFileName() { return ApplicationName() + "_" + GetTimeStamp() + ".log"; }

std::string GetTimeStamp() { return FormatTimeStamp(Host::LocalTime()); }

std::string FormatTimeStamp(const std::tm& tm) {
  char buf[64];
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 become 2024-3. Nothing is padded, so
  // the stamps do not sort by time as text.
  std::snprintf(buf, sizeof buf, "%d-%d-%d-%d.%d.%d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// ---- Launcher paths ----

std::string GetCurrentDir() { return Reads().CurrentDir(); }

std::string GetModuleDir() { return FolderOf(ModulePath()); }

std::string FolderOf(const std::string& path, char sep, const Mbcs::LeadTable& t) {
  std::size_t cut = Mbcs::FindLast(path, sep, t);
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string ToBackslashes(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    // Bytes can be replaced without a lead table: in the Windows double-byte code pages a second
    // byte is 0x40 or higher, never the 0x2F of a slash.
    if (c == '/') c = '\\';
  }
  return out;
}

std::string ToHostSeparators(const std::string& path) {
  return HostRules::Windows() ? ToBackslashes(path) : path;
}

}  // namespace EnvCalls
