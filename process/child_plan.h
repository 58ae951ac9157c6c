// How each way of running starts its child, decided apart from the system calls that
// carry it out, so that every host (and a program that only reports the launcher's
// decisions) reads the same plan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace ExeProc {

enum class Way {
  kCaptured,  // output to the launcher's console and log, waited for
  kPlain,     // shares the launcher's console, waited for
  kDetached,  // the uninstall start: not waited for, outlives the launcher
};

// Windows creation flags by value, so that the plan reads the same on every host (the
// Windows host checks them against the system's headers).
namespace CreateFlag {
constexpr unsigned long kSuspended = 0x00000004;
constexpr unsigned long kDetachedProcess = 0x00000008;
constexpr unsigned long kNewProcessGroup = 0x00000200;
constexpr unsigned long kBreakawayFromJob = 0x01000000;
}  // namespace CreateFlag

constexpr int kShowWindow = 5;  // SW_SHOW
constexpr int kHideWindow = 0;  // SW_HIDE

struct StartPlan {
  // Standard output and error go to the launcher's pipe, standard input is empty.
  bool captureOutput = false;
  // The child gets the handles named for it (the pipe) and no other of the launcher's.
  bool inheritHandles = false;
  int showWindow = kHideWindow;
  // Waited for with no time limit; interrupts are left to it and termination passed on.
  bool waited = false;
  // Ends with a launcher that is killed outright: a job object that kills on close
  // (Windows, so the child starts suspended until it is in the job) or the parent-death
  // signal SIGTERM (Linux). Its own children are never bound.
  bool bound = false;
  // Leaves the launcher's console and process group (POSIX: a session of its own).
  bool ownConsoleGroup = false;
  // Windows creation flags of the first attempt.
  unsigned long creationFlags = 0;
};

// The plan for one way; the show flag counts only when it is 1, and only for the
// captured run.
StartPlan PlanStart(Way way, unsigned char showFlag);

// Whether a start that failed with this system error is tried once more without
// CREATE_BREAKAWAY_FROM_JOB: when the launcher's job forbids leaving it (access denied),
// the child is still started, inside that job.
bool RetryWithoutBreakaway(unsigned long flags, unsigned long error);

// The handles a child may inherit through an explicit list, from the standard handles
// it is given: no empty or invalid handle, no console pseudo-handle (Windows 7 and
// earlier; the console reaches the child by its attachment), no handle twice.
std::vector<std::uintptr_t> HandlesToInherit(std::initializer_list<std::uintptr_t> standardHandles);

// The most characters a Windows command line may hold (CreateProcess takes 32,767 with
// the terminating null); a longer one fails with ERROR_FILENAME_EXCED_RANGE.
constexpr std::size_t kWindowsCommandLineMost = 32766;
constexpr unsigned long kErrorFilenameExcedRange = 206;

// The run's result from a Windows exit code: passed on bit for bit, so 3221225477
// (0xC0000005) becomes -1073741819.
int ResultOfExitCode(unsigned long code);
// The run's result from a POSIX wait status: the exit code, or 128 + N when signal N
// ended the child, as shells report it.
int ResultOfWaitStatus(bool signaled, int number);

}  // namespace ExeProc
