/*
 * Keeps one process-wide choice of rules, which Windows and Sep read afresh on each call.
 */
#include "env/host_rules.h"

#include "env/host_env.h"

namespace HostRules {

namespace {
Os& Chosen() {
  // Initialised on the first call only; Choose then overwrites it through the returned reference.
  static Os os = Built();
  return os;
}
}  // namespace

Os Built() { return Host::kSep == '\\' ? Os::kWindows : Os::kPosix; }
Os Active() { return Chosen(); }
void Choose(Os os) { Chosen() = os; }
bool Windows() { return Active() == Os::kWindows; }
char Sep() { return Windows() ? '\\' : '/'; }
const char* Name(Os os) { return os == Os::kWindows ? "windows" : "posix"; }

}  // namespace HostRules
