// The descriptors the process code opens for itself (POSIX builds only): each one
// close-on-exec and above the standard descriptors, which are free when the launcher
// was started with them closed. A pipe of the launcher's on 0, 1 or 2 would be clobbered
// when the child's standard descriptors are set up, and would take what the launcher
// writes to its own standard output or error.
#pragma once

namespace ExeProc {

// Moves a descriptor of ours off 0, 1 and 2 (close-on-exec at its new place); any other,
// and -1, as it is. -1 with errno set when it cannot be moved (the old one closed).
int AboveStandard(int fd);

// A pipe with both ends close-on-exec and above the standard descriptors; false with
// errno set.
bool MakePipe(int fds[2]);

}  // namespace ExeProc
