/*
 * Turns raw console control codes, window messages and signals into enumerated values, then picks
 * the launcher's answer from that value and how far the child has got. The deciding functions keep
 * no state and touch no system call, so the caller supplies the current state each time and
 * carries out the answer. Close and session-end events share one timed wait, whose clock, waiting
 * and exit-code claim come in through CloseSteps. Only that wait and EndOfRun write to the log.
 */
#include "process/interrupts.h"

#include "log/logger.h"
#include "process/log_scopes.h"

namespace ExeProc {

// Codes 3 and 4 have no case and become kOther, which OnConsoleEvent leaves to the system in every
// state.
ConsoleEvent ConsoleEventOf(unsigned long ctrlType) {
  switch (ctrlType) {
    case 0:
      return ConsoleEvent::kCtrlC;
    case 1:
      return ConsoleEvent::kCtrlBreak;
    case 2:
      return ConsoleEvent::kClose;
    case 5:
      return ConsoleEvent::kLogoff;
    case 6:
      return ConsoleEvent::kShutdown;
    default:
      return ConsoleEvent::kOther;
  }
}

std::string ConsoleEventName(unsigned long ctrlType) {
  switch (ConsoleEventOf(ctrlType)) {
    case ConsoleEvent::kCtrlC:
      return "CTRL_C_EVENT";
    case ConsoleEvent::kCtrlBreak:
      return "CTRL_BREAK_EVENT";
    case ConsoleEvent::kClose:
      return "CTRL_CLOSE_EVENT";
    case ConsoleEvent::kLogoff:
      return "CTRL_LOGOFF_EVENT";
    case ConsoleEvent::kShutdown:
      return "CTRL_SHUTDOWN_EVENT";
    case ConsoleEvent::kOther:
      break;
  }
  return std::to_string(ctrlType);
}

ConsoleAnswer OnConsoleEvent(ConsoleEvent event, WatchState state) {
  // kOther has to be ruled out before the kStarting test, or an unknown code would stop a run that
  // is about to start.
  if (state == WatchState::kNoChild || event == ConsoleEvent::kOther) return ConsoleAnswer::kDefault;
  if (state == WatchState::kStarting) return ConsoleAnswer::kStopStart;
  const bool interrupt = event == ConsoleEvent::kCtrlC || event == ConsoleEvent::kCtrlBreak;
  // With the child gone there is nothing to wait for, so a close takes the default, while a late
  // Ctrl+C is swallowed to let the run return its status.
  if (state == WatchState::kChildEnded) return interrupt ? ConsoleAnswer::kPassOver : ConsoleAnswer::kDefault;
  // Only kWatching gets this far.
  switch (event) {
    case ConsoleEvent::kCtrlC:
    case ConsoleEvent::kCtrlBreak:
      return ConsoleAnswer::kLeaveToChild;
    case ConsoleEvent::kClose:
    case ConsoleEvent::kLogoff:
    case ConsoleEvent::kShutdown:
      return ConsoleAnswer::kWaitForChild;
    case ConsoleEvent::kOther:
      break;
  }
  return ConsoleAnswer::kDefault;
}

namespace {

// The wait of a close or a session's end: the event logged under scope, the child's end
// waited for within the budget, the rest of the budget left to the run.
void WaitWithinBudget(const std::string& scope, const std::string& event, const std::string& exitScope,
                      const CloseSteps& steps) {
  // Logged before the wait, since the system may end the process while it lasts.
  Logger::Info(scope, event);
  const unsigned spent = steps.elapsedMs();
  // The comparison keeps the unsigned subtraction from wrapping: 1500 ms spent leaves 2500, and
  // 4500 spent leaves 0 rather than a huge wait.
  const unsigned left = spent < kCloseBudgetMs ? kCloseBudgetMs - spent : 0;
  if (steps.waitForChild(left)) {
    // The claim is made only after the child has ended, so a wait that times out leaves the exit
    // entry for the run to write.
    if (steps.claimExitEntry()) Logger::Info(exitScope, static_cast<long>(steps.exitResult()));
  } else {
    Logger::Warning(scope, "The child is still running");
  }
  // The clock is read again because the wait used up time: a child that ended at 1500 ms leaves a
  // pause of 2500, a wait that timed out leaves none.
  const unsigned now = steps.elapsedMs();
  if (now < kCloseBudgetMs) steps.pause(kCloseBudgetMs - now);
}

}  // namespace

void HandleConsoleClose(unsigned long ctrlType, const std::string& exitScope, const CloseSteps& steps) {
  WaitWithinBudget(LogScope::kConsoleEvent, ConsoleEventName(ctrlType), exitScope, steps);
}

SessionMessage SessionMessageOf(unsigned message, bool ending) {
  switch (message) {
    case 0x0011:  // WM_QUERYENDSESSION
      return SessionMessage::kQuery;
    case 0x0016:  // WM_ENDSESSION
      return ending ? SessionMessage::kEnd : SessionMessage::kCancelled;
    default:
      return SessionMessage::kOther;
  }
}

std::string SessionEventText(SessionMessage message, unsigned long flags) {
  if (message == SessionMessage::kCancelled) return "WM_ENDSESSION cancelled";
  std::string text = message == SessionMessage::kQuery ? "WM_QUERYENDSESSION" : "WM_ENDSESSION";
  // Log-off is tested first and wins if both bits are set; the critical bit is independent, so
  // 0xC0000000 with kEnd gives "WM_ENDSESSION log-off (critical)".
  if (flags & 0x80000000ul) {  // ENDSESSION_LOGOFF
    text += " log-off";
  } else if (flags & 0x00000001ul) {  // ENDSESSION_CLOSEAPP
    text += " close";
  } else {
    text += " shut-down";
  }
  if (flags & 0x40000000ul) text += " (critical)";  // ENDSESSION_CRITICAL: forced
  return text;
}

SessionAnswer OnSessionMessage(SessionMessage message, WatchState state) {
  const bool watched = state == WatchState::kStarting || state == WatchState::kWatching;
  if (!watched || message == SessionMessage::kOther) return SessionAnswer::kIgnore;
  // A query does not stop a start, because the session's end may still be cancelled; only kEnd
  // acts on the child.
  if (message != SessionMessage::kEnd) return SessionAnswer::kLog;
  return state == WatchState::kStarting ? SessionAnswer::kStopStart : SessionAnswer::kWaitForChild;
}

void HandleSessionEnd(const std::string& event, const std::string& exitScope, const CloseSteps& steps) {
  WaitWithinBudget(LogScope::kEndSession, event, exitScope, steps);
}

const char* SignalName(Signal signal) {
  switch (signal) {
    case Signal::kInt:
      return "SIGINT";
    case Signal::kQuit:
      return "SIGQUIT";
    case Signal::kTerm:
      return "SIGTERM";
    case Signal::kHup:
      return "SIGHUP";
    case Signal::kUsr1:
      return "SIGUSR1";
    case Signal::kUsr2:
      return "SIGUSR2";
  }
  return "?";
}

SignalAnswer OnSignal(SignalSource source, bool fromChild, ChildPhase phase) {
  // The phase is tested before the source: a terminal signal has reached the child only if the
  // child was running at the time.
  if (phase == ChildPhase::kNotCreated) return SignalAnswer::kBeforeChild;
  if (phase == ChildPhase::kEnded) return SignalAnswer::kAfterChild;
  if (source == SignalSource::kTerminal) return SignalAnswer::kFromTerminal;
  if (fromChild) return SignalAnswer::kFromChild;
  return SignalAnswer::kForward;
}

const char* SignalLogScope(SignalAnswer answer) {
  switch (answer) {
    case SignalAnswer::kForward:
      return LogScope::kSignalForwarded;
    case SignalAnswer::kFromTerminal:
      return LogScope::kSignalFromTerminal;
    case SignalAnswer::kFromChild:
      return LogScope::kSignalFromChild;
    case SignalAnswer::kAfterChild:
      return LogScope::kSignalAfterChild;
    case SignalAnswer::kBeforeChild:
      return LogScope::kSignalBeforeChild;
  }
  return LogScope::kSignalForwarded;
}

int InterruptedStatus(int signalNumber) { return 128 + signalNumber; }

int EndOfRun(const std::string& runScope, int childResult, int stopStatus) {
  // Zero means no interrupt, so a stop status must never be 0; with childResult -1 and stopStatus
  // 130 the run returns 130.
  if (stopStatus == 0) return childResult;
  Logger::Info(runScope + LogScope::kInterruptedAfterRun, static_cast<long>(stopStatus));
  return stopStatus;
}

}  // namespace ExeProc
