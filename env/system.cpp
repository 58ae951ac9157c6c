#include "env/system.h"

namespace {

SystemEffects*& CurrentEffects() {
  static SystemEffects* effects = &HostEffects();
  return effects;
}

SystemReads*& CurrentReads() {
  static SystemReads* reads = &HostReads();
  return reads;
}

}  // namespace

SystemReads::ProgramLook SystemReads::LookProgram(const std::string& path) {
  if (IsDirectory(path)) return ProgramLook::kFolder;
  return PathExists(path) ? ProgramLook::kRunnable : ProgramLook::kMissing;
}

SystemEffects& Effects() { return *CurrentEffects(); }
SystemReads& Reads() { return *CurrentReads(); }

SystemScope::SystemScope(SystemEffects& effects, SystemReads& reads)
    : savedEffects_(CurrentEffects()), savedReads_(CurrentReads()) {
  CurrentEffects() = &effects;
  CurrentReads() = &reads;
}

// Nested scopes must end in reverse order, or a stale pointer is restored.
SystemScope::~SystemScope() {
  CurrentEffects() = savedEffects_;
  CurrentReads() = savedReads_;
}
