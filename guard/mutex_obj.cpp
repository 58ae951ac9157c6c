#include "guard/mutex_obj.h"

#include <vector>

#include "config/data_control.h"
#include "env/mbcs.h"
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

// The handle of a probe that found another program running stays open for the rest of
// the process, as the other programs of the family expect: the object lives on at least
// as long as this launcher does.
void KeepUntilExit(NamedMutex::Handle* handle) {
  static auto* kept = new std::vector<NamedMutex::Handle*>;
  if (handle) kept->push_back(handle);
}

}  // namespace

bool ProbeFindsProgram(unsigned status, unsigned deniedStatus) {
  return status == NamedMutex::kAlreadyExists || status == deniedStatus;
}

MutexObj::MutexCalls MutexObj::SystemCalls() {
  // Through the run's effects: the host's NamedMutex calls for the launcher, recorded
  // ones for a check of a kit.
  return {[](const std::string& name, bool initialOwner, unsigned* status) {
            return Effects().CreateMutex(name, initialOwner, status);
          },
          [](NamedMutex::Handle* handle) { Effects().CloseMutex(handle); }, NamedMutex::kAccessDenied};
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
  std::string list = read(section, "norunwith", propertiesFile);
  std::size_t pos = 0;
  while (pos < list.size()) {
    std::size_t comma = Mbcs::Find(list, ",", pos);
    std::string entry =
        TrimTrailingBlanks(list.substr(pos, comma == std::string::npos ? comma : comma - pos));
    if (!entry.empty()) {
      entry = Mbcs::ToLower(entry);
      NamedMutex::Handle* probe = Create(ExclusionPrefix + entry, false, &status);
      if (ProbeFindsProgram(status, calls.accessDenied)) {
        KeepUntilExit(probe);
        return Conflict(entry, autorun);
      }
      calls.close(probe);
    }
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }

  std::string id = TrimTrailingBlanks(read(section, "id", propertiesFile));
  if (!id.empty()) {
    Close();
    ownMutexName = ExclusionPrefix + Mbcs::ToLower(id);
    // Whether another copy holds the same name is not this launcher's concern.
    unsigned ignored = 0;
    ownMutexHandle = Create(ownMutexName, true, &ignored);
  }
  return status;
}

NamedMutex::Handle* MutexObj::Create(const std::string& name, bool initialOwner, unsigned* result) {
  NamedMutex::Handle* handle = calls.create(name, initialOwner, result);
  if (*result != NamedMutex::kCreated && !ProbeFindsProgram(*result, calls.accessDenied)) {
    // Exclusion does not work for this name: say so rather than run as if it did.
    Logger::Warning("MutexObj::IsRunning::mutex", name + " (error " + std::to_string(*result) + ")");
  }
  return handle;
}

unsigned MutexObj::Conflict(const std::string& entry, int autorun) {
  std::string text = Messages::Load(Messages::kConflictId);
  text = Mbcs::ReplaceAll(text, "#1", read(section, kDisplayKey + entry, propertiesFile));
  std::string id = read(section, "id", propertiesFile);
  text = Mbcs::ReplaceAll(text, "#2", read(section, kDisplayKey + id, propertiesFile));
  Logger::Warning("MutexObj::IsRunning", text);
  if (autorun != 1) Messages::Present(text);
  return kConflict;
}

void MutexObj::Close() {
  if (ownMutexHandle) calls.close(ownMutexHandle);
  ownMutexHandle = nullptr;
}
