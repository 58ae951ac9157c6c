#include "guard/mutex_obj.h"

#include <algorithm>

#include "config/data_control.h"
#include "env/env_calls.h"
#include "env/mbcs.h"
#include "guard/log_scopes.h"
#include "guard/message_display.h"
#include "guard/named_mutex.h"
#include "env/system.h"
#include "log/log_file.h"
#include "log/logger.h"

const char* const ExclusionPrefix = "9075CDB8-D9F1-46dc-BCBF-F7E465A9A630";

namespace {

// Returned for every kind of taken name: a probe answered with accessDenied also comes back as
// 183.
enum : unsigned { kConflict = NamedMutex::kAlreadyExists };

const char kDisplayKey[] = "norunwith_display_";

// Only blanks, and only at the end.
std::string TrimTrailingBlanks(std::string s) {
  // "kit  " gives 2 and is cut from 3; a string of blanks alone gives npos and becomes empty.
  std::size_t end = s.find_last_not_of(' ');
  s.erase(end == std::string::npos ? 0 : end + 1);
  return s;
}

}  // namespace

std::vector<std::string> NorunwithEntries(const std::string& list) {
  std::vector<std::string> entries;
  std::size_t pos = 0;
  // A comma at the very end leaves pos equal to the size, so no further entry is read.
  while (pos < list.size()) {
    std::size_t comma = Mbcs::Find(list, ",", pos);
    std::string entry =
        TrimTrailingBlanks(list.substr(pos, comma == std::string::npos ? comma : comma - pos));
    // Tested after trimming, so a blank entry is dropped too; kept, it would probe the bare
    // prefix.
    if (!entry.empty()) entries.push_back(Mbcs::ToLower(entry));
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return entries;
}

std::string ExclusionName(const std::string& identity) {
  return NamedMutex::ObjectName(ExclusionPrefix + identity);
}

bool ProbeFindsProgram(unsigned status, unsigned deniedStatus, unsigned wrongKindStatus) {
  return status == NamedMutex::kAlreadyExists || status == deniedStatus || status == wrongKindStatus;
}

MutexObj::MutexCalls MutexObj::SystemCalls() {
  // Through the run's reads and effects: the host's NamedMutex calls for the launcher,
  // recorded ones for a check of a kit.
  return {[](const std::string& name) { return Reads().LookMutex(name); },
          [](const std::string& name, bool initialOwner, unsigned* status) {
            return Effects().CreateMutex(name, initialOwner, status);
          },
          [](NamedMutex::Handle* handle) { Effects().CloseMutex(handle); }, NamedMutex::kAccessDenied,
          NamedMutex::kWrongKind};
}

MutexObj::MutexObj(std::string section_, std::string propertiesFile_)
    : MutexObj(std::move(section_), std::move(propertiesFile_), ReadProfileValue) {}

MutexObj::MutexObj(std::string section_, std::string propertiesFile_, ValueReader read_)
    : MutexObj(std::move(section_), std::move(propertiesFile_), std::move(read_), SystemCalls()) {}

MutexObj::MutexObj(std::string section_, std::string propertiesFile_, ValueReader read_, MutexCalls calls_)
    : section(std::move(section_)),
      propertiesFile(std::move(propertiesFile_)),
      read(std::move(read_)),
      calls(std::move(calls_)) {}

MutexObj::~MutexObj() { Close(); }

unsigned MutexObj::IsRunning(int autorun) {
  const std::vector<std::string> entries = NorunwithEntries(read(section, "norunwith", propertiesFile));
  for (const std::string& entry : entries) {
    if (Probe(entry)) return Conflict(entry, autorun);
  }

  std::string id = TrimTrailingBlanks(read(section, "id", propertiesFile));
  if (id.empty()) return status;
  Close();
  const std::string own = Mbcs::ToLower(id);
  ownMutexName = ExclusionName(own);
  unsigned result = 0;
  ownMutexHandle = calls.create(ownMutexName, true, &result);
  const bool singleInstance = std::find(entries.begin(), entries.end(), own) != entries.end();
  if (singleInstance && Taken(result)) {
    // Another copy made it between this launcher's probe and its own creation (or the
    // name was taken otherwise meanwhile): the probe's answer came too early.
    Close();
    return Conflict(own, autorun);
  }
  SayIfUnanswered(ownMutexName, result);
  // A product that started together with this one may have made its mutex after the
  // probes above and before this one was made: look once more, now that this launcher is
  // seen. Of two that list each other at most one goes on (both may stop).
  for (const std::string& entry : entries) {
    if (entry == own) continue;  // answered by the creation
    if (Probe(entry)) {
      Close();
      return Conflict(entry, autorun);
    }
  }
  return status;
}

bool MutexObj::Probe(const std::string& entry) {
  const std::string name = ExclusionName(entry);
  status = calls.look(name);
  if (Taken(status)) return true;
  if (status != NamedMutex::kCreated && undecidedTold.insert(entry).second) {
    SayIfUnanswered(name, status);
    TellUndecided(entry, status);
  }
  return false;
}

bool MutexObj::Taken(unsigned result) const {
  return ProbeFindsProgram(result, calls.accessDenied, calls.wrongKind);
}

void MutexObj::SayIfUnanswered(const std::string& name, unsigned result) const {
  if (result == NamedMutex::kCreated || Taken(result)) return;
  // Exclusion does not work for this name: say so rather than run as if it did.
  Logger::Warning(LogScope::kMutexUnanswered, name + " (error " + std::to_string(result) + ")");
}

void MutexObj::TellUndecided(const std::string& entry, unsigned result) {
  if (NoMessage) return;
  const int code = static_cast<int>(result);
  Effects().WriteErrorLine(EnvCalls::ApplicationName() + ": cannot tell whether " + entry +
                           " is running, going on as if it were not: " + LogFileHost::ErrorText(code) +
                           " (error " + std::to_string(code) + ")");
}

unsigned MutexObj::Conflict(const std::string& entry, int autorun) {
  std::string text = Messages::Load(Messages::kConflictId);
  text = Mbcs::ReplaceAll(text, "#1", DisplayName(entry, entry));
  std::string id = read(section, "id", propertiesFile);
  std::string shownId = TrimTrailingBlanks(id);
  if (Mbcs::Trim(shownId).empty()) shownId = EnvCalls::ApplicationName();
  text = Mbcs::ReplaceAll(text, "#2", DisplayName(id, shownId));
  Logger::Warning(LogScope::kConflict, text);
  conflictText = text;
  // A box where one can reach a person (Windows' visible window stations); the run's stop
  // line on standard error says it too. Neither for an automatic run nor for a caller that
  // asked for no messages.
  if (autorun != 1 && !NoMessage) Messages::Present(text);
  return kConflict;
}

std::string MutexObj::DisplayName(const std::string& identity, const std::string& fallback) const {
  const std::string shown = read(section, kDisplayKey + identity, propertiesFile);
  return Mbcs::Trim(shown).empty() ? fallback : shown;
}

void MutexObj::Close() {
  if (ownMutexHandle) calls.close(ownMutexHandle);
  // Cleared so that a second Close, or the destructor after it, releases nothing twice.
  ownMutexHandle = nullptr;
}
