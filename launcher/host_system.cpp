// The host itself behind the system seam, put together where the rooms meet: every room's
// own part (env/system_host.h and the layers over it), every effect made and every read
// answered by this host.
#include "cleanup/system_host.h"
#include "config/system_host.h"
#include "env/system_host.h"
#include "guard/system_host.h"
#include "process/system_host.h"

namespace {

class RealEffects final : public CleanupHostEffects<ProcessHostEffects<GuardHostEffects<EnvHostEffects>>> {};

class RealReads final : public CleanupHostReads<GuardHostReads<ConfigHostReads<EnvHostReads>>> {};

}  // namespace

// Built on the first call, so it can be used during static initialisation in other files too.
// Callers share the one object and must not delete it.
SystemEffects& HostEffects() {
  static RealEffects effects;
  return effects;
}

SystemReads& HostReads() {
  static RealReads reads;
  return reads;
}
