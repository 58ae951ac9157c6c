// Starting the launcher's child: captured (output to console and log), plain, or
// detached. The command line is one string, program first, split as Windows splits it.
#pragma once

#include <string>

#include "process/run_failure.h"

namespace ExeProc {

// Prepares the launcher process for running children. Called once at start-up. POSIX:
// records the signal dispositions and mask the caller gave the launcher, which every
// child gets back; then a console that went away (SIGPIPE) and a write past the
// file-size limit (SIGXFSZ) show as failed writes instead of ending the launcher, and
// SIGCHLD is at its default, so the children can be waited for.
void PrepareLauncher();

// Each run that returns -1 tells why in *failure when one is given.
// Captured run: the child's exit code, or -1 when the pipe or the child cannot be made.
int ExeandDisplay(int launcherMode, unsigned char show, std::string commandLine, Failure* failure = nullptr);
// Plain run: the child's exit code, or -1 when it cannot be started or waited for.
int ExeandWait(std::string commandLine, Failure* failure = nullptr);
// Detached start: 0 once the child has been started, -1 when it could not be created or
// the wait for the worker fails. Windows creates the child on a worker thread and waits
// for it; POSIX needs none and starts it on the calling thread.
int execute(std::string commandLine, Failure* failure = nullptr);
// The detached start's body (the worker's on Windows): 0 when the child was created, -1
// when not.
int ThreadProc(std::string commandLine, Failure* failure = nullptr);

}  // namespace ExeProc
