#include "process/program_search.h"

#include "env/env_calls.h"
#include "env/host_rules.h"
#include "env/system.h"
#include "process/command_split.h"

namespace ProgramSearch {

namespace {

// The judged host's codes, whichever host this is built for.
constexpr int kWinFileNotFound = 2, kWinAccessDenied = 5, kWinBadExeFormat = 193;
constexpr int kPosixNoEntry = 2, kPosixNoExec = 8, kPosixAccess = 13;

using Look = SystemReads::ProgramLook;

bool IsSep(char c) { return c == '/' || (HostRules::Windows() && c == '\\'); }

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return IsSep(dir.back()) ? dir + name : dir + HostRules::Sep() + name;
}

std::vector<std::string> Split(const std::string& list, char sep, bool emptyIsCurrent) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = list.find(sep, start);
    std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() || emptyIsCurrent) out.push_back(dir.empty() ? "." : dir);
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

bool HasFolder(const std::string& name) {
  for (char c : name) {
    if (IsSep(c)) return true;
  }
  return HostRules::Windows() && name.size() > 1 && name[1] == ':';
}

// A full name (Windows: a drive, a share, or the current drive's root too), taken as it stands.
bool Full(const std::string& name) {
  if (name.empty()) return false;
  if (!HostRules::Windows()) return name[0] == '/';
  return IsSep(name[0]) || (name.size() > 1 && name[1] == ':');
}

// ".\x", "..\x" (and "./x", "../x"): the current folder's, never searched.
bool FromCurrent(const std::string& name) {
  std::size_t dots = 0;
  while (dots < name.size() && dots < 2 && name[dots] == '.') ++dots;
  return dots > 0 && (dots == name.size() || IsSep(name[dots]));
}

bool HasExtension(const std::string& name) {
  std::size_t slash = std::string::npos;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (IsSep(name[i])) slash = i;
  }
  return name.find('.', slash == std::string::npos ? 0 : slash) != std::string::npos;
}

bool EndsWithIgnoringCase(const std::string& text, const char* end) {
  const std::string e = end;
  if (text.size() < e.size()) return false;
  for (std::size_t i = 0; i < e.size(); ++i) {
    char c = text[text.size() - e.size() + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != e[i]) return false;
  }
  return true;
}

// The search of one name: the first place that holds a file a start takes.
Result Search(const std::string& name, const Places& places) {
  Result r;
  r.name = name;
  const bool windows = HostRules::Windows();
  const bool searched = !HasFolder(name);
  const std::vector<std::string> candidates = Candidates(name, places);
  std::string refused;  // the first place with something a start cannot take
  Look refusedLook = Look::kMissing;
  for (const std::string& candidate : candidates) {
    const Look look = Reads().LookProgram(candidate);
    if (look == Look::kUnknown) {
      r.why = Why::kUnknown;
      r.path = candidate;
      return r;
    }
    if (look == Look::kMissing) continue;
    // Windows takes the first place that holds the name, folder or not; exec's search
    // goes on past what it cannot run.
    if (look == Look::kRunnable || windows) {
      r.path = candidate;
      r.why = look == Look::kFolder ? Why::kFolder : Why::kNone;
      r.code = look == Look::kFolder ? kWinAccessDenied : 0;
      r.exec = !windows;
      return r;
    }
    if (refused.empty()) {
      refused = candidate;
      refusedLook = look;
    }
  }
  if (searched && places.machineUnknown) {
    r.why = Why::kUnknown;
    r.path = name;
    return r;
  }
  r.code = windows ? kWinFileNotFound : kPosixNoEntry;
  if (!refused.empty()) {
    r.path = refused;
    r.why = refusedLook == Look::kFolder ? Why::kFolder : Why::kNoRunRight;
    r.code = kPosixAccess;
    r.exec = !searched;  // exec tells it of a named path; a search ends with EACCES itself
    return r;
  }
  r.why = Why::kMissing;
  if (!windows && !searched) {
    // Handed to exec as written, which tells that it is missing.
    r.path = name;
    r.exec = true;
  }
  return r;
}

}  // namespace

Places Here() {
  Places p;
  p.launcherDir = EnvCalls::GetModuleDir();
  p.currentDir = Reads().CurrentDir().text;
  Host::AnsiText value;
  if (HostRules::Windows()) {
    if (Reads().GetEnv("SystemRoot", &value) || Reads().GetEnv("windir", &value)) {
      p.systemDirs = {Join(value.text, "System32"), Join(value.text, "System"), value.text};
    }
    if (Reads().GetEnv("PATH", &value)) p.path = Split(value.text, ';', false);
  } else {
    if (!Reads().GetEnv("PATH", &value)) value.text = "/bin:/usr/bin";
    p.path = Split(value.text, ':', true);
  }
  return p;
}

std::vector<std::string> Candidates(const std::string& name, const Places& places) {
  if (name.empty()) return {};
  const bool windows = HostRules::Windows();
  if (Full(name)) return {name};
  // POSIX: exec takes a relative name against the working folder itself.
  const std::string current = windows ? Join(places.currentDir, name) : name;
  if (FromCurrent(name)) return {current};
  std::vector<std::string> out;
  if (!places.launcherDir.empty()) out.push_back(Join(places.launcherDir, name));
  if (HasFolder(name)) {
    out.push_back(current);
    return out;
  }
  if (windows) {
    out.push_back(current);
    for (const std::string& dir : places.systemDirs) out.push_back(Join(dir, name));
  }
  for (const std::string& dir : places.path) out.push_back(Join(dir, name));
  return out;
}

Result Find(const std::string& program, const Places& places) {
  if (program.empty()) {
    Result r;
    r.why = Why::kNoName;
    r.code = HostRules::Windows() ? kWinFileNotFound : kPosixNoEntry;
    return r;
  }
  if (!HostRules::Windows()) return Search(program, places);
  return Search(HasExtension(program) ? program : program + ".exe", places);
}

Result FindCommand(const std::string& commandLine, const Places& places) {
  std::string program;
  const bool named = CommandSplit::Program(commandLine, &program);
  if (!HostRules::Windows() || (!commandLine.empty() && commandLine[0] == '"') || !named) {
    return Find(named ? program : std::string(), places);
  }
  // CreateProcess tries "C:\Program.exe" before "C:\Program Files\x.exe".
  Result last;
  last.why = Why::kNoName;
  last.code = kWinFileNotFound;
  for (std::size_t at = 0; at <= commandLine.size(); ++at) {
    const bool blank = at == commandLine.size() || commandLine[at] == ' ' || commandLine[at] == '\t';
    if (!blank || at == 0 || commandLine[at - 1] == ' ' || commandLine[at - 1] == '\t') continue;
    Result r = Find(commandLine.substr(0, at), places);
    if (r.why != Why::kMissing) return r;
    if (last.why == Why::kNoName) last = r;  // the first name tried is the one told
  }
  return last;
}

void Examine(Result* r, const Places& places) {
  if (r->why != Why::kNone) return;
  if (HostRules::Windows()) {
    // cmd runs a batch file; anything else must be a program.
    if (EndsWithIgnoringCase(r->name, ".bat") || EndsWithIgnoringCase(r->name, ".cmd")) return;
    if (Reads().FileStart(r->path, 2) != "MZ") {
      r->why = Why::kNotWindowsProgram;
      r->code = kWinBadExeFormat;
    }
    return;
  }
  const std::string start = Reads().FileStart(r->path, 256);
  if (start.empty()) return;  // empty, or not to be read: exec alone can tell
  if (start.compare(0, 4, "\x7f" "ELF") == 0) return;
  static const char* const kMachO[] = {"\xfe\xed\xfa\xce", "\xfe\xed\xfa\xcf", "\xce\xfa\xed\xfe",
                                       "\xcf\xfa\xed\xfe", "\xca\xfe\xba\xbe"};
  for (const char* magic : kMachO) {
    if (start.compare(0, 4, magic) == 0) return;
  }
  if (start.compare(0, 2, "MZ") == 0) {
    r->why = Why::kWindowsProgram;
    r->code = kPosixNoExec;
    return;
  }
  if (start.compare(0, 2, "#!") != 0) {
    r->why = Why::kNoInterpreterLine;
    r->code = kPosixNoExec;
    return;
  }
  // The interpreter: after "#!" and blanks, up to a blank or the line's end.
  std::size_t at = 2;
  while (at < start.size() && (start[at] == ' ' || start[at] == '\t')) ++at;
  std::size_t end = at;
  while (end < start.size() && start[end] != ' ' && start[end] != '\t' && start[end] != '\n') ++end;
  r->interpreter = start.substr(at, end - at);
  if (r->interpreter.empty()) {
    r->why = Why::kNoInterpreterLine;
    r->code = kPosixNoExec;
    return;
  }
  if (r->interpreter.back() == '\r') {
    r->interpreter.pop_back();
    r->why = Why::kCarriageReturn;
    r->code = kPosixNoEntry;
    return;
  }
  const std::size_t lineEnd = start.find('\n', end);
  const bool crAfter = lineEnd != std::string::npos && lineEnd > end && start[lineEnd - 1] == '\r';
  if (places.machineUnknown) {
    if (crAfter) r->why = Why::kCarriageReturnArgument;
    return;
  }
  switch (Reads().LookProgram(r->interpreter)) {
    case Look::kMissing:
      r->why = Why::kInterpreterMissing;
      r->code = kPosixNoEntry;
      break;
    case Look::kFolder:
    case Look::kNotRunnable:
      r->why = Why::kInterpreterNotRunnable;
      r->code = kPosixAccess;
      break;
    default:
      if (crAfter) r->why = Why::kCarriageReturnArgument;  // the start itself works
      break;
  }
}

}  // namespace ProgramSearch
