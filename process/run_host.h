// The host's side of the runs: the system calls for the output pipe, the child's start,
// the copy of its output and the wait for its end. The runs themselves (exe_proc.cpp)
// call them in one order on every host; each host file holds the calls alone.
#pragma once

#include <cstdint>
#include <string>

#include "process/child_plan.h"
#include "process/child_watch.h"
#include "process/run_failure.h"

namespace ExeProc {
namespace RunHost {

// The captured child's standard streams: the pipe's ends (the launcher reads, the child
// writes) and, where the host opens it before the start (Windows), the child's empty
// standard input; 0 where there is none.
struct OutputPipe {
  std::intptr_t read = 0;
  std::intptr_t write = 0;
  std::intptr_t input = 0;
};

// Makes the pipe: false with the system's error code in *error, nothing left open.
bool MakePipe(OutputPipe* pipe, int* error);
// Closes one end: false when the system refuses.
bool CloseEnd(std::intptr_t end);

// A started child: POSIX its process id; Windows its process and thread handles, closed
// when it goes.
struct Child {
  std::intptr_t process = 0;
  std::intptr_t thread = 0;
  Child() = default;
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
};

enum class Started { kYes, kFailed, kInterrupted };

// Starts a waited child (the captured one on the pipe, which then holds no input of its
// own any more) under the watch, which gets it before any interrupt can reach the
// launcher. A failure is logged under failScope, or under the failed call's scope, and
// recorded in *failure; not started, or ended unrun, when an interrupt came first.
Started StartWatched(std::string& commandLine, Way way, unsigned char show, OutputPipe* pipe, ChildWatch& watch,
                     const char* failScope, Child* child, Failure* failure);

// Copies the child's output from the pipe's read end to the console and the log until
// the output ends (ReadFromPipe), waking for the child's end and for interrupts.
void ReadOutput(int launcherMode, const OutputPipe& pipe, const Child& child, ChildWatch& watch);

// Waits for the child's end: true with its result in *result, false with the system's
// error code in *error.
bool WaitForEnd(const Child& child, ChildWatch& watch, int* result, int* error);

// Starts the detached child, not waited for: true once it is created; false with the
// system's error code in *error.
bool StartDetached(std::string& commandLine, int* error);

}  // namespace RunHost
}  // namespace ExeProc
