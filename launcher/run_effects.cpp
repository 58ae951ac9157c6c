/*
 * Forwards the launcher's effects and reads to the host functions, and keeps two process-wide
 * pointers that say which implementations are in use. Callers reach these through Effects() and
 * Reads(), so a RunSystemScope can redirect a whole run without passing objects along.
 */
#include "launcher/run_effects.h"

#include "config/profile_reader.h"
#include "guard/message_display.h"
#include "guard/named_mutex.h"
#include "process/exe_proc.h"

namespace {

// Holds no state, so one shared object is enough; results and status codes go back to the caller
// unchanged.
class SystemEffects : public RunEffects {
 public:
  int CreateFolderTree(const std::string& path) override { return Host::CreateFolderTree(path); }
  bool SetCurrentDir(const std::string& path) override { return Host::SetCurrentDir(path); }
  NamedMutex::Handle* CreateMutex(const std::string& name, bool initialOwner, unsigned* status) override {
    return NamedMutex::Create(name, initialOwner, status);
  }
  void CloseMutex(NamedMutex::Handle* handle) override { NamedMutex::Close(handle); }
  void ShowMessage(const std::string& text) override { Messages::Show(text); }
  int RunCaptured(int launcherMode, unsigned char show, const std::string& commandLine) override {
    return ExeProc::ExeandDisplay(launcherMode, show, commandLine);
  }
  int RunPlain(const std::string& commandLine) override { return ExeProc::ExeandWait(commandLine); }
  int RunDetached(const std::string& commandLine) override { return ExeProc::execute(commandLine); }
  CleanHost::Written WriteNew(const std::string& path, const std::string& text, int* error) override {
    return CleanHost::WriteNew(path, text, error);
  }
};

// Keeps no answer between calls: a second CurrentDir asks Host again, so a value from before a
// directory change must be taken before it.
class SystemReads : public RunReads {
 public:
  std::string CurrentDir() override { return Host::CurrentDir(); }
  std::string FullPath(const std::string& path) override { return Host::FullPath(path); }
  bool PathExists(const std::string& path) override { return Host::PathExists(path); }
  bool IsDirectory(const std::string& path) override { return Host::IsDirectory(path); }
  bool FindCleanDir(const std::string& cleanDir, std::string* fullPath) override {
    return CleanHost::Find(cleanDir, fullPath);
  }
  bool GetEnv(const std::string& name, std::string* value) override { return Host::GetEnv(name, value); }
  std::size_t ReadProfile(const std::string& section, const std::string* key, char* buffer, std::size_t size,
                          const std::string& file) override {
    return ProfileReader::GetString(section, key, buffer, size, file);
  }
  Host::PlatformProbe ProbePlatform() override { return Host::ProbePlatform(); }
  bool ReadVersion(bool extended, Host::VersionRecord* record) override {
    return Host::ReadVersion(extended, record);
  }
};

// Returns the pointer by reference so that RunSystemScope can replace it. Being a local static, it
// is set to the host's object on first use, even when that comes during another file's static
// initialisation.
RunEffects*& CurrentEffects() {
  static RunEffects* effects = &HostEffects();
  return effects;
}

RunReads*& CurrentReads() {
  static RunReads* reads = &HostReads();
  return reads;
}

}  // namespace

RunEffects& HostEffects() {
  static SystemEffects effects;
  return effects;
}

RunReads& HostReads() {
  static SystemReads reads;
  return reads;
}

// Looks the pointer up at each call; a reference kept across the start or end of a scope still
// names the earlier object.
RunEffects& Effects() { return *CurrentEffects(); }
RunReads& Reads() { return *CurrentReads(); }

// Takes no ownership: both objects must outlive the scope. The old pointers are saved before
// either is replaced.
RunSystemScope::RunSystemScope(RunEffects& effects, RunReads& reads)
    : savedEffects_(CurrentEffects()), savedReads_(CurrentReads()) {
  CurrentEffects() = &effects;
  CurrentReads() = &reads;
}

// Scopes must end in reverse order. With A, then B inside it, ending B restores A and ending A
// restores the host; ending A first would let B put A back afterwards.
RunSystemScope::~RunSystemScope() {
  CurrentEffects() = savedEffects_;
  CurrentReads() = savedReads_;
}
