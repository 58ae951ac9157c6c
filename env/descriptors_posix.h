// The descriptors the launcher opens for itself, and the writes through them (POSIX
// builds only): each one close-on-exec and above the standard descriptors, which are
// free when the launcher was started with them closed. A descriptor of the launcher's on
// 0, 1 or 2 would be clobbered when the child's standard descriptors are set up, and
// would take what the launcher writes to its own standard output or error (the console
// copy or the child's streams landing in the log).
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace Host {

// Moves a descriptor of ours off 0, 1 and 2 (close-on-exec at its new place); any other,
// and -1, as it is. -1 with errno set when it cannot be moved (the old one closed).
int AboveStandard(int fd);

// A pipe with both ends close-on-exec and above the standard descriptors; false with
// errno set.
bool MakePipe(int fds[2]);

// Asked before each write (interrupted: the last one was cut short by a signal): whether
// to go on; false ends the writes with the rest unwritten.
using GoOn = bool (*)(void* context, bool interrupted);

// Writes all the bytes: 0, or the system's error code (EIO for a write that takes
// nothing). An interrupted write is tried again; a descriptor left non-blocking by
// another program is waited on until it takes more. With goOn, a stop it asks for ends
// the writes with 0.
int WriteAll(int fd, const char* data, std::size_t size, GoOn goOn = nullptr, void* context = nullptr);

// Whether the child has ended, without reaping it: its process id stays its own until it
// is waited for.
bool HasEnded(pid_t child);

}  // namespace Host
