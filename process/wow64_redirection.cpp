/*
 * Decides from build width and probe alone; all three conditions must hold.
 */
#include "process/wow64_redirection.h"

namespace Wow64Redirection {

bool TurnOffForChild(int buildBits, const Host::PlatformProbe& probe) {
  return buildBits == 32 && probe.querySucceeded && probe.wow64;
}

}  // namespace Wow64Redirection
