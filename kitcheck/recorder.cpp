#include "kitcheck/recorder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/ini_reader.h"
#include "env/host_env.h"
#include "guard/mutex_obj.h"
#include "guard/named_mutex.h"
#include "env/env_calls.h"
#include "kitcheck/paths.h"
#include "process/child_plan.h"
#include "process/command_split.h"
#include "process/log_scopes.h"
#include "process/program_search.h"

namespace KitCheck {

namespace {

// Folds ASCII letters alone, whatever the locale, so names that differ in the case of a non-ASCII
// letter do not match.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// A POSIX path looked up as Wine looks up a Windows program's path: a name that is not
// there as written is matched against the folder's entries without regard to letter case.
std::string ResolveIgnoringCase(const std::string& path) {
  if (Host::PathExists(path)) return path;
  std::string out;
  std::size_t i = 1;
  // Starts after the leading slash, with out holding the part already resolved. For
  // "/Kit/SETUP.ini" where the disk has "/kit/setup.ini", "/Kit" is missing and becomes "/kit",
  // then "/kit/SETUP.ini" becomes "/kit/setup.ini". Empty names from doubled or trailing slashes
  // are skipped.
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string name = path.substr(i, j - i);
    std::string next = out + "/" + name;
    if (!name.empty() && !Host::PathExists(next)) {
      std::error_code ec;
      // With the error code form, a folder that cannot be opened gives an empty loop instead of an
      // exception, and the name stays as written. If several entries differ by case alone, the
      // first one listed wins, and that order is unspecified.
      for (const auto& e : std::filesystem::directory_iterator(out.empty() ? "/" : out, ec)) {
        std::string entry = e.path().filename().string();
        if (SameIgnoringCase(entry, name)) {
          next = out + "/" + entry;
          break;
        }
      }
    }
    if (!name.empty()) out = next;
    i = j + 1;
  }
  if (!path.empty() && path.back() == '/') out += '/';
  return out.empty() ? path : out;
}

// The system's words for a code on the judged host, where they cannot be asked (below).
std::string JudgedWords(bool windows, int code);

// What a folder creation code means, as a result line says it.
std::string FolderResult(int rc) {
  switch (rc) {
    case Host::kFolderCreated:
      return "would be created";
    case Host::kFolderAlreadyExists:
      return "there already";
    case Host::kFolderFileExists:
      return "a file of that name is there";
    case Host::kFolderBadPath:
      return "fails: not a full path";
    // CreateFolderTree gets here with the 3 or 20 it gives when a file stands in the middle of the
    // path.
    default:
      return "fails: code " + std::to_string(rc);
  }
}

}  // namespace

Recorder::Recorder(HostRules::Os os, const std::string& platform)
    : windows_(os == HostRules::Os::kWindows),
      native_(os == HostRules::Built()),
      platform_(platform) {
  const Host::AnsiText current = Host::CurrentDir();
  const std::string& here = current.text;
  if (HostRules::Built() == HostRules::Os::kWindows && here.size() >= 2) drive_ = here.substr(0, 2);
  cwd_ = JudgedPath(here);
  cwdExact_ = current.exact;
  startDir = cwd_;
}

// ---- Paths

bool Recorder::FullyQualified(const std::string& path) const {
  return windows_ ? KitPaths::WinIsFullyQualified(path) : (!path.empty() && path[0] == '/');
}

std::string Recorder::Full(const std::string& path) {
  if (path.empty()) return std::string();
  if (Symbolic(path)) return path;
  std::string full = windows_ ? KitPaths::WinFullPath(path, cwd_) : KitPaths::PosixFullPath(path, cwd_);
  // This host's own rules finish the path where it is this host's.
  if (native_ && !full.empty()) return HostReads().FullPath(full).text;
  return full;
}

Host::AnsiText Recorder::FullPath(const std::string& path) {
  // Taken against a current folder that has no form in the code page, a name has none.
  return Host::AnsiText{Full(path), cwdExact_ || FullyQualified(path)};
}

bool Recorder::MachinePath(const std::string& full, std::string* machine) {
  if (full.empty() || Symbolic(full)) return false;
  if (native_) {
    *machine = full;
    return true;
  }
  if (windows_) {
    std::string posix;
    if (!KitPaths::FromWineView(full, &posix)) return false;
    *machine = ResolveIgnoringCase(posix);
    return true;
  }
  if (full[0] != '/' || drive_.empty()) return false;
  *machine = KitPaths::OnDrive(drive_, full);
  return true;
}

// Affects the MachinePath calls that follow, so it has to run before look-ups that should use the
// new drive. A path without a drive letter leaves drive_ as it was.
void Recorder::UseDriveOf(const std::string& machinePath) {
  if (HostRules::Built() == HostRules::Os::kWindows && machinePath.size() >= 2 && machinePath[1] == ':') {
    drive_ = machinePath.substr(0, 2);
  }
}

// Runs the mapping of MachinePath backwards. The POSIX view of "C:\kits\x" is "/kits/x", which
// loses the drive letter; drive_ is what lets MachinePath put it back. A path with no POSIX view
// is returned unchanged.
std::string Recorder::JudgedPath(const std::string& machinePath) const {
  if (native_) return machinePath;
  if (windows_) return KitPaths::WineView(machinePath);
  std::string posix;
  return KitPaths::PosixViewOf(machinePath, &posix) ? posix : machinePath;
}

Recorder::~Recorder() = default;

bool Recorder::Symbolic(const std::string& path) const {
  // Only the recorder's own stand-ins, which it gives where it judges another host: the
  // same text written by a kit's author is a path like any other.
  return !native_ && KitPaths::IsSymbolic(path, windows_);
}

namespace {
// A full path without a separator at its end, roots excepted, so that one folder has one name.
std::string Key(std::string full, bool windows) {
  // Three characters keep "C:\" whole and one keeps "/", while "C:\kit\" loses its last separator.
  // The made sets hold this form, so a look-up that skipped it would miss a folder asked for with
  // a trailing separator.
  const std::size_t root = windows ? 3 : 1;
  while (full.size() > root && (full.back() == '/' || (windows && full.back() == '\\'))) full.pop_back();
  return full;
}
}  // namespace

std::string Recorder::Parent(const std::string& full) const {
  const std::size_t cut = full.find_last_of(windows_ ? "\\/" : "/");
  // The separator stays in the cut text so that Key can recognise a root: "C:\kit" gives "C:\",
  // and "C:\" gives itself. CreateFolderTree relies on that fixed point to end its climb.
  return cut == std::string::npos ? full : Key(full.substr(0, cut + 1), windows_);
}

Recorder::Seen Recorder::Look(const std::string& full) {
  if (full.empty()) return Seen::kMissing;
  if (Symbolic(full)) return Seen::kFolder;
  const std::string key = Key(full, windows_);
  if (madeFolders_.count(key)) return Seen::kFolder;
  if (madeFiles_.count(key)) return Seen::kFile;
  std::string machine;
  if (!MachinePath(full, &machine)) return Seen::kUnknown;
  if (Host::IsDirectory(machine)) return Seen::kFolder;
  return Host::PathExists(machine) ? Seen::kFile : Seen::kMissing;
}

bool Recorder::MachineFile(const std::string& full, std::string* machine) {
  return Look(full) == Seen::kFile && MachinePath(full, machine);
}

std::string Recorder::FileBytes(const std::string& full) {
  std::string machine;
  if (!MachineFile(full, &machine)) return std::string();
  // Binary mode keeps line ends as they are on disk. A file that cannot be opened gives the same
  // empty string as a missing or empty one, so the caller cannot tell them apart.
  std::ifstream in(machine, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// ---- Effects

int Recorder::CreateFolderTree(const std::string& path) {
  if (Symbolic(path)) {
    effects.push_back({"create folder", path, "a folder of the judged machine"});
    return Host::kFolderAlreadyExists;
  }
  if (path.empty() || !FullyQualified(path)) {
    effects.push_back({"create folder", path, FolderResult(Host::kFolderBadPath)});
    return Host::kFolderBadPath;
  }
  // The folders missing from the path down, up to the first one that is there, is a
  // file, or cannot be seen from here.
  const std::string full = Key(Full(path), windows_);
  std::vector<std::string> missing;
  std::string at = full;
  Seen seen = Look(at);
  while (seen == Seen::kMissing) {
    missing.push_back(at);
    const std::string parent = Parent(at);
    if (parent == at) break;
    at = parent;
    seen = Look(at);
  }
  int rc = Host::kFolderCreated;
  if (seen == Seen::kFile) {
    rc = missing.empty() ? Host::kFolderFileExists : (windows_ ? 3 : 20);  // PATH_NOT_FOUND, ENOTDIR
  } else if (seen == Seen::kFolder && missing.empty()) {
    rc = Host::kFolderAlreadyExists;
  } else {
    madeFolders_.insert(missing.begin(), missing.end());
    madeFolders_.insert(full);
  }
  std::string result = FolderResult(rc);
  if (seen == Seen::kUnknown) result += " (if missing: not visible from here)";
  effects.push_back({"create folder", full, result});
  return rc;
}

int Recorder::CreatePrivateFolder(const std::string& path) {
  const char* what = "create private folder";
  if (Symbolic(path)) {
    effects.push_back({what, path, "a new folder of the judged machine, for the launcher's account alone"});
    return Host::kFolderCreated;
  }
  if (path.empty() || !FullyQualified(path)) {
    effects.push_back({what, path, FolderResult(Host::kFolderBadPath)});
    return Host::kFolderBadPath;
  }
  const std::string full = Key(Full(path), windows_);
  const Seen seen = Look(full);
  if (seen == Seen::kFolder || seen == Seen::kFile) {
    effects.push_back({what, full, "fails: something of that name is there already"});
    return Host::kFolderAlreadyExists;
  }
  madeFolders_.insert(full);
  effects.push_back({what, full, "would be created, for the launcher's account alone"});
  return Host::kFolderCreated;
}

bool Recorder::SetCurrentDir(const std::string& path, SystemReason* reason) {
  const std::string full = Full(path);
  const Seen seen = Look(full);
  if (seen != Seen::kFolder && seen != Seen::kUnknown) {
    // The codes the system gives: Windows ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND (the
    // folder above is missing too) or ERROR_DIRECTORY (a file); POSIX ENOENT or ENOTDIR.
    int code = seen == Seen::kFile ? (windows_ ? 267 : 20) : 2;
    if (windows_ && seen == Seen::kMissing && Look(Parent(Key(full, windows_))) != Seen::kFolder) code = 3;
    const std::string words = native_ ? ExeProc::SystemErrorText(code) : JudgedWords(windows_, code);
    if (reason) {
      reason->code = code;
      reason->text = words;
    }
    effects.push_back(
        {"change directory", path,
         "fails: " +
             (seen == Seen::kFile ? std::string("a file, not a folder") : std::string("no such folder")) +
             "; the directory stays " + cwd_});
    return false;
  }
  std::string dir = Key(full, windows_);
  if (native_ && !windows_ && !Symbolic(dir)) {
    // The system reports the directory with its links resolved.
    std::error_code ec;
    std::string resolved = std::filesystem::canonical(dir, ec).string();
    if (!ec && !resolved.empty()) dir = resolved;
  }
  cwd_ = dir;
  cwdExact_ = true;
  effects.push_back({"change directory", dir, seen == Seen::kUnknown ? "not visible from here" : "done"});
  return true;
}

const MutexEvent& Recorder::RecordMutex(const std::string& name, bool own) {
  MutexEvent e;
  e.name = name;
  e.own = own;
  e.looked = native_;
  // For another host the status is an assumed kCreated, meaning nobody holds the name; looked
  // stays false so that a reader can tell the assumption from an answer.
  e.status = native_ ? NamedMutex::Look(name) : static_cast<unsigned>(NamedMutex::kCreated);
  mutexes.push_back(e);
  // The reference points into the vector and may dangle after the next RecordMutex, so callers
  // finish with it before recording another mutex.
  return mutexes.back();
}

// No handle is made, so the result is null even when the mutex would be held. A caller has to
// judge by the status, not by the pointer.
NamedMutex::Handle* Recorder::CreateMutex(const std::string& name, bool, unsigned* status) {
  const MutexEvent& e = RecordMutex(name, true);
  *status = e.status;
  std::string result;
  if (!native_) {
    result = "not looked at: the judged host's objects cannot be seen from here";
  } else if (e.status == NamedMutex::kAlreadyExists) {
    result = "would be held (another copy holds it too)";
  } else {
    result = "would be held while the child runs";
  }
  effects.push_back({"hold mutex", name, result});
  return nullptr;
}

unsigned Recorder::LookMutex(const std::string& name) {
  const MutexEvent& e = RecordMutex(name, false);
  std::string result;
  if (!native_) {
    result = "not looked at: the judged host's objects cannot be seen from here";
  } else if (ProbeFindsProgram(e.status, NamedMutex::kAccessDenied, NamedMutex::kWrongKind)) {
    result = "held by a running program: conflict";
  } else if (e.status == NamedMutex::kCreated) {
    result = "not held: no conflict";
  } else {
    result = "cannot be looked at (code " + std::to_string(e.status) + "): no conflict";
  }
  effects.push_back({"probe mutex", name, result});
  return e.status;
}

void Recorder::ShowMessage(const std::string& text) {
  messages.push_back(text);
  effects.push_back({"show message", text, windows_ ? "message box" : "standard error"});
}

void Recorder::WriteErrorLine(const std::string& line) {
  errorLines.push_back(line);
  effects.push_back({"write standard error", line, "a console line"});
}

int Recorder::StartChild(ExeProc::Way way, unsigned char show, const std::string& commandLine,
                         ExeProc::Failure* failure) {
  ChildStart c;
  c.way = way;
  c.commandLine = commandLine;
  c.show = show;
  c.workingDir = cwd_;
  c.logEntries = log.size();
  PredictStart(c);
  children.push_back(c);
  if (c.failure.stage == ExeProc::Failure::Stage::kNone) {
    effects.push_back({"start child", commandLine, WayName(way)});
    return 0;
  }
  effects.push_back({"start child", commandLine, WayName(way) + std::string(": fails, ") + c.failure.text});
  *failure = c.failure;
  // The runner's entry, as the launcher writes it.
  Logger::Error(ExeProc::ScopesOf(way).start, std::to_string(c.failure.code) + " (" + c.failure.text + ")");
  return -1;
}

namespace {

// The judged host's words for the few codes a start can meet, where this machine's own
// words are another host's.
std::string JudgedWords(bool windows, int code) {
  static const struct {
    bool windows;
    int code;
    const char* text;
  } kWords[] = {
      {true, 2, "The system cannot find the file specified."},
      {true, 3, "The system cannot find the path specified."},
      {true, 5, "Access is denied."},
      {true, 193, "%1 is not a valid Win32 application."},
      {true, 206, "The filename or extension is too long."},
      {true, 267, "The directory name is invalid."},
      {false, 2, "No such file or directory"},
      {false, 7, "Argument list too long"},
      {false, 8, "Exec format error"},
      {false, 13, "Permission denied"},
      {false, 20, "Not a directory"},
  };
  for (const auto& w : kWords) {
    if (w.windows == windows && w.code == code) return w.text;
  }
  return std::string();
}

}  // namespace

const char* WayName(ExeProc::Way way) {
  switch (way) {
    case ExeProc::Way::kCaptured:
      return "captured";
    case ExeProc::Way::kPlain:
      return "plain";
    case ExeProc::Way::kDetached:
      break;
  }
  return "detached";
}

bool Recorder::ProgramConfigured() const {
  return std::any_of(settings.begin(), settings.end(), [](const SettingEvent& e) {
    return (e.key == "launchercmd" || e.key == "launcherargs") && !e.value.empty();
  });
}

void Recorder::PredictStart(ChildStart& c) {
  const std::vector<std::string> argv = CommandSplit::Arguments(c.commandLine);
  const bool tooLong =
      windows_ ? c.commandLine.size() > ExeProc::kWindowsCommandLineMost
               : c.commandLine.size() > 2097152 ||
                     std::any_of(argv.begin(), argv.end(), [](const std::string& a) { return a.size() > 131071; });
  ProgramSearch::Places places = ProgramSearch::Here();
  if (!native_) {
    // That machine's system folders and PATH are not this one's.
    places.systemDirs.clear();
    places.path.clear();
    places.machineUnknown = true;
  }
  ProgramSearch::Result found = ProgramSearch::FindCommand(c.commandLine, places);
  ProgramSearch::Examine(&found, places);
  if (found.why == ProgramSearch::Why::kUnknown && !ProgramConfigured()) {
    // Neither launchercmd nor launcherargs: the first word of the Java keys (-cp, a
    // class name) is taken for the program, which no machine has.
    found.why = ProgramSearch::Why::kMissing;
    found.code = 2;
  }
  c.search = found;
  int code = found.code;
  if (found.why == ProgramSearch::Why::kUnknown) {
    code = 0;
    c.programChecked = false;
    c.programNote = found.name + " is looked for where this machine cannot look";
  } else if (found.why != ProgramSearch::Why::kMissing && found.why != ProgramSearch::Why::kNoName) {
    c.programPath = found.path;
  }
  // Windows refuses a long line before it looks for the program; exec finds the program first.
  if (tooLong && (windows_ || code == 0)) code = windows_ ? 206 : 7;
  c.failure = ExeProc::Failure();
  if (code == 0) return;
  c.failure.stage = ExeProc::Failure::Stage::kStart;
  c.failure.code = code;
  c.failure.text = native_ ? ExeProc::SystemErrorText(code) : JudgedWords(windows_, code);
}

int Recorder::RunCaptured(int, unsigned char show, const std::string& commandLine,
                          ExeProc::Failure* failure) {
  return StartChild(ExeProc::Way::kCaptured, show, commandLine, failure);
}
int Recorder::RunPlain(const std::string& commandLine, ExeProc::Failure* failure) {
  return StartChild(ExeProc::Way::kPlain, 0, commandLine, failure);
}
int Recorder::RunDetached(const std::string& commandLine, ExeProc::Failure* failure) {
  return StartChild(ExeProc::Way::kDetached, 0, commandLine, failure);
}

WriteNewResult Recorder::WriteNew(const std::string& path, const std::string& text, int*) {
  const std::string full = Full(path);
  const Seen seen = Look(full);
  // A taken name leaves no record, and the caller can try another one. Because the path joins
  // madeFiles_ below, writing to it twice gives kTaken the second time.
  if (seen == Seen::kFile || seen == Seen::kFolder) return WriteNewResult::kTaken;
  madeFiles_.insert(Key(full, windows_));
  scripts.push_back({path, text});
  effects.push_back({"write script", path, "would be written"});
  return WriteNewResult::kDone;
}

// ---- Reads

bool Recorder::PathExists(const std::string& path) {
  Seen seen = Look(Full(path));
  // A path that cannot be seen from here is reported as absent, although the setters above let
  // such a path pass.
  return seen == Seen::kFile || seen == Seen::kFolder;
}

bool Recorder::IsDirectory(const std::string& path) { return Look(Full(path)) == Seen::kFolder; }

SystemReads::ProgramLook Recorder::LookProgram(const std::string& path) {
  const std::string full = Full(path);
  switch (Look(full)) {
    case Seen::kMissing:
      return ProgramLook::kMissing;
    case Seen::kFolder:
      return ProgramLook::kFolder;
    case Seen::kUnknown:
      return ProgramLook::kUnknown;
    case Seen::kFile:
      break;
  }
  // The execute bit only where the judged host is this one; a file made by the recorded
  // effects (the clean-up script) is no program.
  std::string machine;
  if (!native_ || windows_ || !MachineFile(full, &machine)) return ProgramLook::kRunnable;
  return HostReads().LookProgram(machine);
}

bool Recorder::FindCleanDir(const std::string& cleanDir, std::string* fullPath) {
  if (cleanDir.empty()) return false;
  const char last = cleanDir.back();
  // A backslash is refused under Windows rules alone, because in a POSIX name it is an ordinary
  // character.
  if (last == '/' || (windows_ && last == '\\')) return false;
  if (native_) {
    // This host's own search, on the path as this run's directory makes it.
    std::string asked = FullyQualified(cleanDir) ? cleanDir : Full(cleanDir);
    // Folders that exist only in the record are answered here, as the host's own search below
    // would not find them.
    if (madeFolders_.count(Key(asked, windows_))) {
      *fullPath = asked;
      return true;
    }
    return HostReads().FindCleanDir(asked, fullPath);
  }
  if (windows_ && (cleanDir.size() >= 260 || cleanDir.find_first_of("*?<>\"") != std::string::npos))
    return false;
  const std::string full = Full(cleanDir);
  const Seen seen = Look(full);
  // A file is accepted as well as a folder, so a caller that needs a folder has to check for one.
  if (seen != Seen::kFile && seen != Seen::kFolder) return false;
  // The text given cannot end in a separator, but its full form can: "..\..\.." from "C:\a"
  // becomes "C:\".
  if (windows_ && (full.empty() || full.back() == '\\')) return false;  // a drive root
  *fullPath = full;
  return true;
}

std::string Recorder::FileStart(const std::string& path, std::size_t size) {
  std::string machine;
  return MachineFile(Full(path), &machine) ? HostReads().FileStart(machine, size) : std::string();
}

bool Recorder::ToOem(const std::string& ansi, std::string* oem) {
  if (native_) return HostReads().ToOem(ansi, oem);
  // ASCII reads the same in every code page; other bytes only the judged machine knows.
  *oem = ansi;
  // Once set, the flag stays set for the whole run. Masking the high bit works whether char is
  // signed or not.
  oemUnconverted =
      oemUnconverted || std::any_of(ansi.begin(), ansi.end(), [](char c) { return (c & 0x80) != 0; });
  return true;
}

bool Recorder::ShortPath(const std::string& path, std::string* shortPath) {
  return native_ && HostReads().ShortPath(path, shortPath);
}

bool Recorder::AccountHome(std::string* home) { return native_ && HostReads().AccountHome(home); }

bool Recorder::GetEnv(const std::string& name, Host::AnsiText* value) {
  if (native_) return Host::GetEnv(name, value);
  if (Host::GetEnv(name, value)) return true;
  // Variables the judged host always has: shown by name when this machine has none.
  if (windows_ && (name == "TMP" || name == "TEMP" || name == "USERPROFILE")) {
    *value = Host::AnsiText{"%" + name + "%", true};
    return true;
  }
  if (!windows_ && name == "HOME") {
    *value = Host::AnsiText{"$HOME", true};
    return true;
  }
  return false;
}

std::size_t Recorder::ReadProfile(const std::string& section, const std::string* key, char* buffer,
                                  std::size_t size, const std::string& file) {
  if (native_) return HostReads().ReadProfile(section, key, buffer, size, file);
  // A bare name is looked for in the Windows folder, which this machine cannot show; the
  // Windows reader takes any name that is not a full path that way.
  std::string bytes;
  const bool bare = file.find('/') == std::string::npos && file.find('\\') == std::string::npos;
  // Under Windows rules "kit\a.ini" is not read, though it has a separator, because it is not a
  // full path; under POSIX rules "./a.ini" is read against cwd_. A file that is not read goes to
  // the parser as empty text.
  if (!bare && (!windows_ || FullyQualified(file))) bytes = FileBytes(Full(file));
  return Ini::GetString(Ini::Parse(bytes), section, key, buffer, size);
}

Host::PlatformProbe Recorder::ProbePlatform() {
  // A platform given to the constructor overrides even this host's own answer. Without one, a
  // foreign host is taken as 64-bit, while "win" makes it not so.
  if (platform_.empty() && native_) return Host::ProbePlatform();
  Host::PlatformProbe p;
  p.kernelLoaded = p.entryPresent = p.querySucceeded = true;
  p.is64BitOs = platform_.empty() || platform_ == "wx6";
  return p;
}

bool Recorder::ReadVersion(bool extended, Host::VersionRecord* record) {
  if (native_) return Host::ReadVersion(extended, record);
  // What a program with the launcher's manifest is told on Windows 8 and later.
  record->major = 6;
  record->minor = 2;
  return true;
}

bool Recorder::DisplayVisible() {
  // Another host's display is taken as one a person sees.
  return !native_ || HostReads().DisplayVisible();
}

// The launcher draws its number from the system's random generator, anew in every run:
// one such draw stands for it.
bool Recorder::Rand(std::uint64_t* bits) { return HostReads().Rand(bits); }

bool Recorder::IsLink(const std::string& path) {
  if (native_) return HostReads().IsLink(Full(path));
  std::string machine;
  return MachinePath(Full(path), &machine) && HostReads().IsLink(machine);
}

// ---- Log

bool Recorder::LogReachable() {
  // A relative log file is completed against cwd_ at the time of the call, so a change of
  // directory can change the answer between two entries. A folder that cannot be seen counts as
  // reachable.
  const Seen folder = Look(Parent(Full(Logger::LogFile)));
  return folder == Seen::kFolder || folder == Seen::kUnknown;
}

bool Recorder::Header(const std::string&, const std::string& folder) {
  header = true;
  headerFolder = folder;
  effects.push_back({"write log header", Logger::LogFile, "appended to the log"});
  return LogReachable();
}

bool Recorder::Line(Logger::Level level, const std::string& scope, const std::string& value) {
  log.push_back({level, scope, value});
  return LogReachable();
}

// ---- Configuration

void Recorder::OptionFound(const std::string& option, std::size_t at, bool cut, const std::string& text) {
  OptionEvent e;
  e.option = option;
  e.at = at;
  e.cut = cut;
  e.text = text;
  options.push_back(e);
}

void Recorder::OptionValue(const std::string& option, const std::string& value) {
  // A value belongs to the option found last. One that arrives without its option, or under
  // another name, is dropped, so OptionFound has to come first.
  if (options.empty() || options.back().option != option) return;
  options.back().valueRead = true;
  options.back().value = value;
}

void Recorder::SettingRead(const DataControl& o, const std::string& section, const std::string& key,
                           const std::string& value, bool overridden) {
  settings.push_back({section, key, value, overridden});
  // Reading the key "Lang" after an option "-Lang" was found marks that option as an override.
  // Only the newest option is examined, so the look-up must report its find just before the
  // setting.
  if (!options.empty() && options.back().option == "-" + key && !options.back().override) {
    // Found by this look-up: a setting override, not an option of the parse.
    options.back().override = true;
  }
  Snapshot(o);
}

void Recorder::Parsed(const DataControl& o) {
  parsed = true;
  // Kept apart from remainingText, which the snapshot below also fills but later setting look-ups
  // overwrite.
  parsedText = o.GetCommandLine();
  Snapshot(o);
}

// Replaces the previous copy as a whole, so the fields show the options object as the latest call
// left it, not a history.
void Recorder::Snapshot(const DataControl& o) {
  properties = o.Properties();
  remainingText = o.GetCommandLine();
  programName = o.GetProgramName();
  javaOptions = o.GetJavaOptions();
  cleanDir = o.GetCleanDir();
  tempLocation = o.GetTempLocation();
  dataLocation = o.GetDataLocation();
  console = o.IsConsole();
  cleanup = o.IsCleanup();
  autorun = o.autorun;
}

}  // namespace KitCheck
