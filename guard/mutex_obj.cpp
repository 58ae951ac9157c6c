#include "guard/mutex_obj.h"

#include "config/data_control.h"
#include "env/mbcs.h"
#include "guard/log_scopes.h"
#include "guard/message_display.h"
#include "guard/named_mutex.h"
#include "env/system.h"
#include "log/logger.h"

const char* const ExclusionPrefix = "9075CDB8-D9F1-46dc-BCBF-F7E465A9A630";

namespace {

enum : unsigned { kConflict = NamedMutex::kAlreadyExists };

const char kDisplayKey[] = "norunwith_display_";

// Only blanks, and only at the end.
std::string TrimTrailingBlanks(std::string s) {
  std::size_t end = s.find_last_not_of(' ');
  s.erase(end == std::string::npos ? 0 : end + 1);
  return s;
}

}  // namespace

std::vector<std::string> NorunwithEntries(const std::string& list) {
  std::vector<std::string> entries;
  std::size_t pos = 0;
  while (pos < list.size()) {
    std::size_t comma = Mbcs::Find(list, ",", pos);
    std::string entry =
        TrimTrailingBlanks(list.substr(pos, comma == std::string::npos ? comma : comma - pos));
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
  for (const std::string& entry : NorunwithEntries(read(section, "norunwith", propertiesFile))) {
    const std::string name = ExclusionName(entry);
    status = calls.look(name);
    if (Taken(status)) return Conflict(entry, autorun);
    SayIfUnanswered(name, status);
  }

  std::string id = TrimTrailingBlanks(read(section, "id", propertiesFile));
  if (!id.empty()) {
    Close();
    ownMutexName = ExclusionName(Mbcs::ToLower(id));
    // Whether another copy holds the same name is not this launcher's concern: the name
    // is seen taken either way.
    unsigned result = 0;
    ownMutexHandle = calls.create(ownMutexName, true, &result);
    SayIfUnanswered(ownMutexName, result);
  }
  return status;
}

bool MutexObj::Taken(unsigned result) const {
  return ProbeFindsProgram(result, calls.accessDenied, calls.wrongKind);
}

void MutexObj::SayIfUnanswered(const std::string& name, unsigned result) const {
  if (result == NamedMutex::kCreated || Taken(result)) return;
  // Exclusion does not work for this name: say so rather than run as if it did.
  Logger::Warning(LogScope::kMutexUnanswered, name + " (error " + std::to_string(result) + ")");
}

unsigned MutexObj::Conflict(const std::string& entry, int autorun) {
  std::string text = Messages::Load(Messages::kConflictId);
  text = Mbcs::ReplaceAll(text, "#1", read(section, kDisplayKey + entry, propertiesFile));
  std::string id = read(section, "id", propertiesFile);
  text = Mbcs::ReplaceAll(text, "#2", read(section, kDisplayKey + id, propertiesFile));
  Logger::Warning(LogScope::kConflict, text);
  if (autorun != 1) Messages::Present(text);
  return kConflict;
}

void MutexObj::Close() {
  if (ownMutexHandle) calls.close(ownMutexHandle);
  ownMutexHandle = nullptr;
}
