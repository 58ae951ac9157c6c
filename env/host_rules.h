// Whose rules the portable decisions follow: the path separator, where the per-user and
// temporary folders are, what kind of clean-up script is written. The launcher follows
// the host it is built for; only a check of a kit for the other host (kitcheck --host)
// chooses that host's rules instead.
#pragma once

#include <string>

namespace HostRules {

enum class Os { kWindows, kPosix };

// The host this build is for.
Os Built();
// The rules in force: Built() unless Choose has picked others.
Os Active();
void Choose(Os os);

// Active() is Windows.
bool Windows();
// "\\" under the Windows rules, "/" under the POSIX rules.
char Sep();

// "windows" or "posix".
const char* Name(Os os);

}  // namespace HostRules
