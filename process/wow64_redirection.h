// WOW64 file-system redirection while a child is created. A 32-bit program on 64-bit
// Windows that names the system folder (C:\Windows\System32) is shown the 32-bit copy
// (SysWOW64) instead, so a kit naming a program there, or a bare name found there, would
// start the 32-bit program or none. The launcher turns redirection off for the one call
// that creates its child, and for nothing else: while it is off, this thread cannot load
// system libraries.
#pragma once

#include <functional>

#include "env/host_env.h"

namespace Wow64Redirection {

// Whether redirection is turned off while the child is created: in a 32-bit build whose
// WOW64 query answered that it runs under WOW64. A 64-bit build and 32-bit Windows have no
// redirection to turn off; a failed query leaves it as it is.
bool TurnOffForChild(int buildBits, const Host::PlatformProbe& probe);

// Runs create, which creates the child and does nothing else, with redirection turned off
// where TurnOffForChild says so and turned on again before it returns (a failure either
// way is logged). Returns create's result and leaves the system's last error as create
// left it.
bool AroundChildCreation(const std::function<bool()>& create);

}  // namespace Wow64Redirection
