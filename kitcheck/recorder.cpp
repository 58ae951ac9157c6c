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

namespace KitCheck {

namespace {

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
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string name = path.substr(i, j - i);
    std::string next = out + "/" + name;
    if (!name.empty() && !Host::PathExists(next)) {
      std::error_code ec;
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
    default:
      return "fails: code " + std::to_string(rc);
  }
}

}  // namespace

Recorder::Recorder(HostRules::Os os, const std::string& platform)
    : windows_(os == HostRules::Os::kWindows),
      native_(os == HostRules::Built()),
      platform_(platform) {
  std::string here = Host::CurrentDir();
  if (HostRules::Built() == HostRules::Os::kWindows && here.size() >= 2) drive_ = here.substr(0, 2);
  cwd_ = JudgedPath(here);
  startDir = cwd_;
}

// ---- Paths

bool Recorder::FullyQualified(const std::string& path) const {
  return windows_ ? KitPaths::WinIsFullyQualified(path) : (!path.empty() && path[0] == '/');
}

std::string Recorder::Full(const std::string& path) {
  if (path.empty()) return std::string();
  if (KitPaths::IsSymbolic(path, windows_)) return path;
  std::string full = windows_ ? KitPaths::WinFullPath(path, cwd_) : KitPaths::PosixFullPath(path, cwd_);
  // This host's own rules finish the path where it is this host's.
  if (native_ && !full.empty()) return HostReads().FullPath(full);
  return full;
}

bool Recorder::MachinePath(const std::string& full, std::string* machine) {
  if (full.empty() || KitPaths::IsSymbolic(full, windows_)) return false;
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

void Recorder::UseDriveOf(const std::string& machinePath) {
  if (HostRules::Built() == HostRules::Os::kWindows && machinePath.size() >= 2 && machinePath[1] == ':') {
    drive_ = machinePath.substr(0, 2);
  }
}

std::string Recorder::JudgedPath(const std::string& machinePath) const {
  if (native_) return machinePath;
  if (windows_) return KitPaths::WineView(machinePath);
  std::string posix;
  return KitPaths::PosixViewOf(machinePath, &posix) ? posix : machinePath;
}

Recorder::~Recorder() = default;

namespace {
// A full path without a separator at its end, roots excepted, so that one folder has one name.
std::string Key(std::string full, bool windows) {
  const std::size_t root = windows ? 3 : 1;
  while (full.size() > root && (full.back() == '/' || (windows && full.back() == '\\'))) full.pop_back();
  return full;
}
}  // namespace

std::string Recorder::Parent(const std::string& full) const {
  const std::size_t cut = full.find_last_of(windows_ ? "\\/" : "/");
  return cut == std::string::npos ? full : Key(full.substr(0, cut + 1), windows_);
}

Recorder::Seen Recorder::Look(const std::string& full) {
  if (full.empty()) return Seen::kMissing;
  if (KitPaths::IsSymbolic(full, windows_)) return Seen::kFolder;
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
  std::ifstream in(machine, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// ---- Effects

int Recorder::CreateFolderTree(const std::string& path) {
  if (KitPaths::IsSymbolic(path, windows_)) {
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
  if (KitPaths::IsSymbolic(path, windows_)) {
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

bool Recorder::SetCurrentDir(const std::string& path) {
  const std::string full = Full(path);
  const Seen seen = Look(full);
  if (seen != Seen::kFolder && seen != Seen::kUnknown) {
    effects.push_back({"change directory", path, "fails: no such folder; the directory stays " + cwd_});
    return false;
  }
  std::string dir = Key(full, windows_);
  if (native_ && !windows_ && !KitPaths::IsSymbolic(dir, false)) {
    // The system reports the directory with its links resolved.
    std::error_code ec;
    std::string resolved = std::filesystem::canonical(dir, ec).string();
    if (!ec && !resolved.empty()) dir = resolved;
  }
  cwd_ = dir;
  effects.push_back({"change directory", dir, seen == Seen::kUnknown ? "not visible from here" : "done"});
  return true;
}

const MutexEvent& Recorder::RecordMutex(const std::string& name, bool own) {
  MutexEvent e;
  e.name = name;
  e.own = own;
  e.looked = native_;
  e.status = native_ ? NamedMutex::Look(name) : static_cast<unsigned>(NamedMutex::kCreated);
  mutexes.push_back(e);
  return mutexes.back();
}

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
  effects.push_back({"write standard error", line, "the console line of an early stop"});
}

int Recorder::StartChild(const std::string& way, unsigned char show, const std::string& commandLine,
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
    effects.push_back({"start child", commandLine, way});
    return 0;
  }
  effects.push_back({"start child", commandLine, way + ": fails, " + c.failure.text});
  *failure = c.failure;
  // The runner's entry, as the launcher writes it.
  const char* scope = way == "captured" ? "ExeProc::ExeandDisplay"
                      : way == "plain"  ? "ExeProc::ExeandWait::CreateProcess"
                                        : "ExeProc::ThreadProc::CreateProcess";
  Logger::Error(scope, std::to_string(c.failure.code) + " (" + c.failure.text + ")");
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
      {true, 5, "Access is denied."},
      {true, 193, "%1 is not a valid Win32 application."},
      {true, 206, "The filename or extension is too long."},
      {false, 2, "No such file or directory"},
      {false, 7, "Argument list too long"},
      {false, 13, "Permission denied"},
  };
  for (const auto& w : kWords) {
    if (w.windows == windows && w.code == code) return w.text;
  }
  return std::string();
}

bool HasExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return path.find('.', slash == std::string::npos ? 0 : slash) != std::string::npos;
}

std::string LowerText(std::string s) {
  for (char& c : s) c = Lower(c);
  return s;
}

}  // namespace

void Recorder::PredictStart(ChildStart& c) {
  int code = 0;
  const std::vector<std::string> argv = CommandSplit::Arguments(c.commandLine);
  const bool tooLong =
      windows_ ? c.commandLine.size() > ExeProc::kWindowsCommandLineMost
               : c.commandLine.size() > 2097152 ||
                     std::any_of(argv.begin(), argv.end(), [](const std::string& a) { return a.size() > 131071; });
  std::string program;
  if (!CommandSplit::Program(c.commandLine, &program) || program.empty()) {
    code = 2;  // no program: nothing to find
  } else if (windows_) {
    FindWindowsProgram(c);
    code = c.failure.code;
  } else {
    FindPosixProgram(c, program);
    code = c.failure.code;
  }
  // Windows refuses a long line before it looks for the program; exec finds the program first.
  if (tooLong && (windows_ || code == 0)) code = windows_ ? 206 : 7;
  c.failure = ExeProc::Failure();
  if (code == 0) return;
  c.failure.stage = ExeProc::Failure::Stage::kStart;
  c.failure.code = code;
  c.failure.text = native_ ? ExeProc::SystemErrorText(code) : JudgedWords(windows_, code);
}

void Recorder::FindPosixProgram(ChildStart& c, const std::string& program) {
  auto judge = [&](const std::string& path, bool searched) -> int {
    const Seen seen = Look(Full(path));
    if (seen == Seen::kUnknown) {
      c.programChecked = false;
      c.programNote = path + " cannot be looked at from here";
      return 0;
    }
    if (seen == Seen::kMissing) return 2;
    c.programPath = path;
    if (seen == Seen::kFolder) return 13;
    std::string machine;
    if (!native_ || !MachinePath(Full(path), &machine)) return 0;
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::perms p = fs::status(machine, ec).permissions();
    const fs::perms exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    (void)searched;
    return !ec && (p & exec) == fs::perms::none ? 13 : 0;
  };
  if (program.find('/') != std::string::npos) {
    c.failure.code = judge(program, false);
    return;
  }
  std::string dirs;
  if (!GetEnv("PATH", &dirs)) dirs = "/bin:/usr/bin";
  int last = 2;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const int code = judge((dir.empty() ? std::string(".") : dir) + "/" + program, true);
    if (code == 0 && c.programChecked) {
      c.failure.code = 0;
      return;
    }
    if (!c.programChecked) return;
    if (code == 13) last = 13;  // a candidate that is there but cannot be run
    if (end == std::string::npos) break;
    start = end + 1;
  }
  c.programPath.clear();
  c.failure.code = last;
}

Recorder::Seen Recorder::FindWindowsFile(const std::string& name, std::string* path) {
  const bool withFolder = name.find_first_of("\\/") != std::string::npos || (name.size() > 1 && name[1] == ':');
  std::vector<std::string> candidates;
  if (withFolder) {
    candidates.push_back(name);
  } else {
    const std::string launcher = EnvCalls::ModulePath();
    const std::size_t cut = launcher.find_last_of("\\/");
    if (cut != std::string::npos) candidates.push_back(launcher.substr(0, cut) + "\\" + name);
    candidates.push_back(cwd_ + "\\" + name);
    if (native_) {
      std::string root, list;
      if (GetEnv("SystemRoot", &root) || GetEnv("windir", &root)) {
        for (const char* sub : {"\\System32\\", "\\System\\", "\\"}) candidates.push_back(root + sub + name);
      }
      if (GetEnv("PATH", &list)) {
        std::size_t start = 0;
        for (;;) {
          std::size_t end = list.find(';', start);
          const std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
          if (!dir.empty()) candidates.push_back(dir + "\\" + name);
          if (end == std::string::npos) break;
          start = end + 1;
        }
      }
    }
  }
  bool unknown = !withFolder && !native_;  // the system folders and PATH of that machine
  for (const std::string& candidate : candidates) {
    const Seen seen = Look(Full(candidate));
    if (seen == Seen::kFile || seen == Seen::kFolder) {
      *path = candidate;
      return seen;
    }
    if (seen == Seen::kUnknown) unknown = true;
  }
  if (unknown) *path = candidates.empty() ? name : candidates.front();
  return unknown ? Seen::kUnknown : Seen::kMissing;
}

void Recorder::FindWindowsProgram(ChildStart& c) {
  // A quoted program is that one name; an unquoted one is tried at every blank, shortest
  // first, as CreateProcess tries "C:\Program.exe" before "C:\Program Files\x.exe".
  std::vector<std::string> names;
  const std::string& line = c.commandLine;
  if (!line.empty() && line[0] == '"') {
    std::string program;
    CommandSplit::Program(line, &program);
    names.push_back(program);
  } else {
    for (std::size_t at = 0; at <= line.size(); ++at) {
      if (at == line.size() || line[at] == ' ' || line[at] == '\t') {
        if (at > 0 && line[at - 1] != ' ' && line[at - 1] != '\t') names.push_back(line.substr(0, at));
      }
    }
  }
  for (const std::string& given : names) {
    const std::string name = HasExtension(given) ? given : given + ".exe";
    std::string path;
    const Seen seen = FindWindowsFile(name, &path);
    if (seen == Seen::kMissing) continue;
    if (seen == Seen::kUnknown) {
      c.programChecked = false;
      c.programNote = name + " is looked for where this machine cannot look";
      return;
    }
    c.programPath = path;
    if (seen == Seen::kFolder) {
      c.failure.code = 5;
      return;
    }
    const std::string lower = LowerText(name);
    const bool script = lower.size() > 4 && (lower.compare(lower.size() - 4, 4, ".bat") == 0 ||
                                             lower.compare(lower.size() - 4, 4, ".cmd") == 0);
    std::string machine;
    if (!script && MachineFile(Full(path), &machine) && HostReads().FileStart(machine, 2) != "MZ") {
      c.failure.code = 193;
    }
    return;
  }
  c.failure.code = 2;
}

int Recorder::RunCaptured(int, unsigned char show, const std::string& commandLine,
                          ExeProc::Failure* failure) {
  return StartChild("captured", show, commandLine, failure);
}
int Recorder::RunPlain(const std::string& commandLine, ExeProc::Failure* failure) {
  return StartChild("plain", 0, commandLine, failure);
}
int Recorder::RunDetached(const std::string& commandLine, ExeProc::Failure* failure) {
  return StartChild("detached", 0, commandLine, failure);
}

WriteNewResult Recorder::WriteNew(const std::string& path, const std::string& text, int*) {
  const std::string full = Full(path);
  const Seen seen = Look(full);
  if (seen == Seen::kFile || seen == Seen::kFolder) return WriteNewResult::kTaken;
  madeFiles_.insert(Key(full, windows_));
  scripts.push_back({path, text});
  effects.push_back({"write script", path, "would be written"});
  return WriteNewResult::kDone;
}

// ---- Reads

bool Recorder::PathExists(const std::string& path) {
  Seen seen = Look(Full(path));
  return seen == Seen::kFile || seen == Seen::kFolder;
}

bool Recorder::IsDirectory(const std::string& path) { return Look(Full(path)) == Seen::kFolder; }

bool Recorder::FindCleanDir(const std::string& cleanDir, std::string* fullPath) {
  if (cleanDir.empty()) return false;
  const char last = cleanDir.back();
  if (last == '/' || (windows_ && last == '\\')) return false;
  if (native_) {
    // This host's own search, on the path as this run's directory makes it.
    std::string asked = FullyQualified(cleanDir) ? cleanDir : Full(cleanDir);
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
  if (seen != Seen::kFile && seen != Seen::kFolder) return false;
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
  oemUnconverted =
      oemUnconverted || std::any_of(ansi.begin(), ansi.end(), [](char c) { return (c & 0x80) != 0; });
  return true;
}

bool Recorder::ShortPath(const std::string& path, std::string* shortPath) {
  return native_ && HostReads().ShortPath(path, shortPath);
}

bool Recorder::AccountHome(std::string* home) { return native_ && HostReads().AccountHome(home); }

bool Recorder::GetEnv(const std::string& name, std::string* value) {
  if (native_) return Host::GetEnv(name, value);
  if (Host::GetEnv(name, value)) return true;
  // Variables the judged host always has: shown by name when this machine has none.
  if (windows_ && (name == "TMP" || name == "TEMP" || name == "USERPROFILE")) {
    *value = "%" + name + "%";
    return true;
  }
  if (!windows_ && name == "HOME") {
    *value = "$HOME";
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
  if (!bare && (!windows_ || FullyQualified(file))) bytes = FileBytes(Full(file));
  return Ini::GetString(Ini::Parse(bytes), section, key, buffer, size);
}

Host::PlatformProbe Recorder::ProbePlatform() {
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
  const Seen folder = Look(Parent(Full(Logger::LogFile)));
  return folder == Seen::kFolder || folder == Seen::kUnknown;
}

bool Recorder::Header(const std::string&, const std::string& folder) {
  header = true;
  headerFolder = folder;
  effects.push_back({"write log header", Logger::LogFile, "appended to the log"});
  return LogReachable();
}

bool Recorder::Line(const std::string& level, const std::string& scope, const std::string& value) {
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
  if (options.empty() || options.back().option != option) return;
  options.back().valueRead = true;
  options.back().value = value;
}

void Recorder::SettingRead(const DataControl& o, const std::string& section, const std::string& key,
                           const std::string& value, bool overridden) {
  settings.push_back({section, key, value, overridden});
  if (!options.empty() && options.back().option == "-" + key && !options.back().override) {
    // Found by this look-up: a setting override, not an option of the parse.
    options.back().override = true;
  }
  Snapshot(o);
}

void Recorder::Parsed(const DataControl& o) {
  parsed = true;
  parsedText = o.GetCommandLine();
  Snapshot(o);
}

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
