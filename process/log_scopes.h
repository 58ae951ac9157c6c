// The log scopes of the child's runs. The texts are the log's format: readers of the log
// (kitcheck among them) compare these constants, never a copy.
#pragma once

#include "process/child_plan.h"

namespace LogScope {

// The captured run (ExeandDisplay). Its own scope names a start that fails.
inline constexpr char kCapturedRun[] = "ExeProc::ExeandDisplay";
inline constexpr char kCapturedPipe[] = "ExeProc::ExeandDisplay::CreatePipe";
inline constexpr char kCapturedAttributes[] = "ExeProc::ExeandDisplay::UpdateProcThreadAttribute";
inline constexpr char kCapturedWait[] = "ExeProc::ExeandDisplay::WaitForSingleObject";
inline constexpr char kCapturedWaitCommand[] = "ExeProc::ExeandDisplay::WaitForSingleObject::cmd";
inline constexpr char kCapturedExit[] = "ExeProc::ExeandDisplay::GetExitCodeProcess";
inline constexpr char kConsoleInvalid[] = "ExeProc::ExeandDisplay::GetStdHandle::INVALID_HANDLE_VALUE";
inline constexpr char kConsoleNull[] = "ExeProc::ExeandDisplay::GetStdHandle::NULL";
inline constexpr char kNullInput[] = "ExeProc::ExeandDisplay::CreateFile::NUL";
// The child's output read from the pipe, and the console copy's failure.
inline constexpr char kReadFromPipe[] = "ExeProc::ReadFromPipe";

// The plain run (ExeandWait).
inline constexpr char kPlainRun[] = "ExeProc::ExeandWait";
inline constexpr char kPlainStart[] = "ExeProc::ExeandWait::CreateProcess";
inline constexpr char kPlainAttributes[] = "ExeProc::ExeandWait::CreateProcess::UpdateProcThreadAttribute";
inline constexpr char kPlainWait[] = "ExeProc::ExeandWait::WaitForSingleObject";
inline constexpr char kPlainWaitCommand[] = "ExeProc::ExeandWait::WaitForSingleObject::cmd";
inline constexpr char kPlainExit[] = "ExeProc::ExeandWait::GetExitCodeProcess";

// An interrupt that ended a waited run: INFO with its status, under the run's scope
// followed by this.
inline constexpr char kInterruptedAfterRun[] = "::interrupted";

// The detached run (execute, its worker ThreadProc).
inline constexpr char kWorkerThread[] = "ExeProc::execute::CreateThread";
inline constexpr char kWorkerWait[] = "ExeProc::execute::WaitForMultipleObjects";
inline constexpr char kDetachedStart[] = "ExeProc::ThreadProc::CreateProcess";
inline constexpr char kDetachedInJob[] = "ExeProc::ThreadProc::CreateProcess::CREATE_BREAKAWAY_FROM_JOB";

// The watch over a waited child: Windows' job object and console events, POSIX signals.
inline constexpr char kResumeThread[] = "ExeProc::ResumeThread";
inline constexpr char kCreateJob[] = "ExeProc::CreateJobObject";
inline constexpr char kSetJob[] = "ExeProc::SetInformationJobObject";
inline constexpr char kAssignJob[] = "ExeProc::AssignProcessToJobObject";
inline constexpr char kConsoleEvent[] = "ExeProc::ConsoleCtrlHandler";
inline constexpr char kEndSession[] = "ExeProc::EndSession";
inline constexpr char kSetConsoleEvents[] = "ExeProc::SetConsoleCtrlHandler";
inline constexpr char kSignalForwarded[] = "ExeProc::ForwardSignal";
inline constexpr char kSignalFromTerminal[] = "ExeProc::ForwardSignal::terminal";
inline constexpr char kSignalFromChild[] = "ExeProc::ForwardSignal::child";
inline constexpr char kSignalAfterChild[] = "ExeProc::ForwardSignal::ended";
inline constexpr char kSignalBeforeChild[] = "ExeProc::ForwardSignal::notstarted";

// WOW64 file-system redirection around the child's creation.
inline constexpr char kWow64Disable[] = "ExeProc::Wow64DisableWow64FsRedirection";
inline constexpr char kWow64Revert[] = "ExeProc::Wow64RevertWow64FsRedirection";

}  // namespace LogScope

namespace ExeProc {

// The scopes one way of running logs under (null where that way logs nothing of the kind).
struct RunScopes {
  const char* run;         // the run's own; the interrupt's entry follows from it
  const char* start;       // the start that fails
  const char* attributes;  // the list of handles to inherit that cannot be built
  const char* wait;        // the wait that fails, and the command line waited for
  const char* waitCommand;
  const char* exitCode;  // the child's exit code
};

inline const RunScopes& ScopesOf(Way way) {
  static constexpr RunScopes kCaptured{LogScope::kCapturedRun,         LogScope::kCapturedRun,
                                       LogScope::kCapturedAttributes,  LogScope::kCapturedWait,
                                       LogScope::kCapturedWaitCommand, LogScope::kCapturedExit};
  static constexpr RunScopes kPlain{LogScope::kPlainRun,         LogScope::kPlainStart,
                                    LogScope::kPlainAttributes,  LogScope::kPlainWait,
                                    LogScope::kPlainWaitCommand, LogScope::kPlainExit};
  static constexpr RunScopes kDetached{nullptr, LogScope::kDetachedStart, nullptr, nullptr, nullptr, nullptr};
  switch (way) {
    case Way::kCaptured:
      return kCaptured;
    case Way::kPlain:
      return kPlain;
    case Way::kDetached:
      break;
  }
  return kDetached;
}

}  // namespace ExeProc
