// The captured, plain and detached runs, in one order on every host: pipe, watch, start,
// the launcher's write end closed, output read, wait, end. The system calls are the
// host's (run_host.h).
#include "process/exe_proc.h"

#include <string>

#include "log/logger.h"
#include "process/child_plan.h"
#include "process/child_watch.h"
#include "process/interrupts.h"
#include "process/log_scopes.h"
#include "process/run_host.h"

namespace ExeProc {

namespace {

// The log scopes of one waited run.
struct WaitScopes {
  const char* run;          // the run's own, of its end
  const char* waitFailed;   // a wait that failed
  const char* waitCommand;  // the command line beside a failed wait; null: not logged
  const char* exitCode;     // the child's exit code
};

// Waits for the started child and ends the run: the child's result, or -1 when the wait
// fails. The exit-code entry is written once, here or by a close event's handler that
// saw the child end first.
int WaitAndEnd(const RunHost::Child& child, ChildWatch& watch, const WaitScopes& scopes,
               const std::string& commandLine, Failure* failure) {
  int result = 0;
  int error = 0;
  if (!RunHost::WaitForEnd(child, watch, &result, &error)) {
    if (scopes.waitCommand) Logger::Error(scopes.waitCommand, commandLine);
    Logger::Error(scopes.waitFailed, Fail(failure, Failure::Stage::kWait, error));
    return EndOfRun(scopes.run, -1, watch.Finish());
  }
  watch.Report();
  if (watch.ClaimExitEntry()) Logger::Info(scopes.exitCode, static_cast<long>(result));
  return EndOfRun(scopes.run, result, watch.Finish());
}

}  // namespace

int ExeandDisplay(int launcherMode, unsigned char show, std::string commandLine, Failure* failure) {
  static constexpr WaitScopes kScopes = {LogScope::kCapturedRun, LogScope::kCapturedWait, nullptr,
                                         LogScope::kCapturedExit};
  RunHost::OutputPipe pipe;
  int error = 0;
  if (!RunHost::MakePipe(&pipe, &error)) {
    Logger::Error(LogScope::kCapturedPipe, Fail(failure, Failure::Stage::kStart, error));
    return -1;
  }
  ChildWatch watch(kScopes.exitCode);
  RunHost::Child child;
  if (RunHost::StartWatched(commandLine, Way::kCaptured, show, &pipe, watch, kScopes.run, &child, failure) !=
      RunHost::Started::kYes) {
    RunHost::CloseEnd(pipe.read);
    RunHost::CloseEnd(pipe.write);
    return EndOfRun(kScopes.run, -1, watch.Finish());
  }
  // Only the child's copies of the write end remain: the pipe ends once they close.
  if (!RunHost::CloseEnd(pipe.write)) {
    Logger::Error(LogScope::kReadFromPipe, std::string("Closing handle failed"));
  } else {
    RunHost::ReadOutput(launcherMode, pipe, child, watch);
  }
  // Closed before the wait in every case, so a child that fills the pipe cannot hang.
  RunHost::CloseEnd(pipe.read);
  return WaitAndEnd(child, watch, kScopes, commandLine, failure);
}

int ExeandWait(std::string commandLine, Failure* failure) {
  static constexpr WaitScopes kScopes = {LogScope::kPlainRun, LogScope::kPlainWait, LogScope::kPlainWaitCommand,
                                         LogScope::kPlainExit};
  ChildWatch watch(kScopes.exitCode);
  RunHost::Child child;
  if (RunHost::StartWatched(commandLine, Way::kPlain, 0, nullptr, watch, LogScope::kPlainStart,
                            &child, failure) != RunHost::Started::kYes) {
    return EndOfRun(kScopes.run, -1, watch.Finish());
  }
  return WaitAndEnd(child, watch, kScopes, commandLine, failure);
}

int ThreadProc(std::string commandLine, Failure* failure) {
  int error = 0;
  if (!RunHost::StartDetached(commandLine, &error)) {
    Logger::Error(LogScope::kDetachedStart, Fail(failure, Failure::Stage::kStart, error));
    return -1;
  }
  // Not waited for: the child goes on after the launcher has ended.
  return 0;
}

}  // namespace ExeProc
