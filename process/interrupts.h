// What the launcher does with interrupts and termination while it waits for a captured
// or plain child, decided apart from the system calls that receive and pass them on.
// The launcher stays to the end of the run: the child, on the same console or in the
// same process group, decides what an interrupt means, and the launcher goes on copying
// its output, logs its exit code and returns it.
#pragma once

#include <functional>
#include <string>

#include "env/launcher_status.h"

namespace ExeProc {

// ---- Windows console control events ----

enum class ConsoleEvent { kCtrlC, kCtrlBreak, kClose, kLogoff, kShutdown, kOther };

// From the control type a handler is called with (CTRL_C_EVENT 0 ... CTRL_SHUTDOWN_EVENT 6).
ConsoleEvent ConsoleEventOf(unsigned long ctrlType);
// "CTRL_C_EVENT", "CTRL_BREAK_EVENT", ...; the number for any other.
std::string ConsoleEventName(unsigned long ctrlType);

enum class ConsoleAnswer {
  kDefault,       // not handled here: the system's default ends the launcher
  kLeaveToChild,  // handled: the launcher outlives it, the child on the console decides
  kPassOver,      // handled, nothing to do: the child it was meant for has ended
  kWaitForChild,  // the system ends the launcher within seconds: wait for the child first
  kStopStart,     // handled: the child is not created, the run ends interrupted
};

// Where the launcher stands with its child: none watched yet (its own start), watched
// and not created yet, watched (created, until its run has returned), or the run
// returned.
enum class WatchState { kNoChild, kStarting, kWatching, kChildEnded };

// An event that comes before the watched child is created is the user's wish to stop:
// the child is not created (it would not get the event, having no console yet).
// While a child is watched, Ctrl+C and Ctrl+Break are left to the child, and the events
// after which the system ends every process on the console are spent waiting for it.
// Once the child's run has returned, Ctrl+C and Ctrl+Break are passed over: the system
// runs each process's handler on a thread of its own, so the launcher may see the same
// Ctrl+C only after the child has died of it, and its default would then end the
// launcher before it logs and returns the child's status.
ConsoleAnswer OnConsoleEvent(ConsoleEvent event, WatchState state);

// How long the handler of a close, log-off or shut-down event may take: the system ends
// the process about 5 s after the event, whatever the handler does.
constexpr unsigned kCloseBudgetMs = 4000;

// The steps of the close, log-off or shut-down handler, given as the host's operations.
struct CloseSteps {
  // Waits up to the time for the child's end: true once it has ended.
  std::function<bool(unsigned ms)> waitForChild;
  // The ended child's run result.
  std::function<int()> exitResult;
  // True for the first caller only: the exit-code entry is written once, by the handler
  // or by the run that waited for the child, whichever comes first.
  std::function<bool()> claimExitEntry;
  // Milliseconds since the event reached the handler.
  std::function<unsigned()> elapsedMs;
  // Lets the given time pass, so the run can end the launcher its own way meanwhile.
  std::function<void(unsigned ms)> pause;
};

// Logs the event, waits for the child within the budget and logs its exit code under
// exitScope when it ended; then holds the handler for the rest of the budget, during
// which the run logs its end and the launcher exits with the child's status.
void HandleConsoleClose(unsigned long ctrlType, const std::string& exitScope, const CloseSteps& steps);

// ---- Windows log-off and shut-down ----

// A console program that loads user32 (the launcher does, for its message boxes and its
// string table) is never called with CTRL_LOGOFF_EVENT or CTRL_SHUTDOWN_EVENT: Windows
// tells the end of the session to the program's top-level windows instead, with
// WM_QUERYENDSESSION and then WM_ENDSESSION. The launcher keeps a hidden one for that, on
// a thread of its own with its own message loop, while a child is watched.

enum class SessionMessage {
  kQuery,      // WM_QUERYENDSESSION: may the session end?
  kEnd,        // WM_ENDSESSION, ending: once it is handled, the system may end the launcher
  kCancelled,  // WM_ENDSESSION, not ending after all
  kOther,
};
SessionMessage SessionMessageOf(unsigned message, bool ending);
// "WM_QUERYENDSESSION log-off", "WM_ENDSESSION shut-down", "WM_ENDSESSION cancelled", ...:
// the message and what ends (ENDSESSION_LOGOFF in lParam: the user's log-off; without it a
// shut-down or restart; ENDSESSION_CLOSEAPP: an installer or update asks the program to
// close).
std::string SessionEventText(SessionMessage message, unsigned long flags);

enum class SessionAnswer {
  kIgnore,        // nothing to log: no child is watched
  kLog,           // logged; the session may end (the launcher never holds it up)
  kWaitForChild,  // logged; wait for the child within the budget, log its end
  kStopStart,     // logged; the child is not created, the run ends interrupted
};
// A query is logged and answered yes while a child is watched or about to be; the end of
// the session is spent waiting for the watched child (the system ends the launcher soon
// after), or stops a child not created yet.
SessionAnswer OnSessionMessage(SessionMessage message, WatchState state);

// As HandleConsoleClose, for the end of the session: logs the event under
// "ExeProc::EndSession", waits for the child within kCloseBudgetMs and logs its exit code
// under exitScope when it ended, then holds the window's thread for the rest of the
// budget, during which the run logs its end.
void HandleSessionEnd(const std::string& event, const std::string& exitScope, const CloseSteps& steps);

// ---- POSIX signals ----

// The signals passed on to a watched child (the host maps them to its numbers).
enum class Signal { kInt, kQuit, kTerm, kHup, kUsr1, kUsr2 };
constexpr Signal kWatchedSignals[] = {Signal::kInt, Signal::kQuit, Signal::kTerm,
                                      Signal::kHup, Signal::kUsr1, Signal::kUsr2};

const char* SignalName(Signal signal);

// Where a signal came from: the kernel (the terminal's interrupt, quit or hang-up, sent
// to the whole foreground process group, which holds the child too), or a process.
enum class SignalSource { kTerminal, kProcess };

enum class SignalAnswer {
  kForward,       // sent on to the child
  kFromTerminal,  // the child has it from the terminal already: never twice
  kFromChild,     // the child sent it: not sent back
  kAfterChild,    // the child has ended: nobody to pass it to; the run ends interrupted
  kBeforeChild,   // the child is not created yet: it never will be; the run ends interrupted
};

// Where the watched child stands when a signal reaches the launcher.
enum class ChildPhase { kNotCreated, kRunning, kEnded };

// Every watched signal that reaches the launcher while its child runs is passed on,
// unless the child has it already or sent it. One that comes while no child runs is
// nobody's but the launcher's, and ends the run as it would end any program.
SignalAnswer OnSignal(SignalSource source, bool fromChild, ChildPhase phase);

// The log scope of a received signal: "ExeProc::ForwardSignal" for one passed on, with a
// detail ("::terminal", "::child", "::ended", "::notstarted") for one that was not. The
// value is its name.
const char* SignalLogScope(SignalAnswer answer);

// ---- A run that an interrupt ended while no child ran ----

// STATUS_CONTROL_C_EXIT (0xC000013A) as a run's result.
constexpr int kControlCExit = LauncherStatus::kInterrupted;

// The status of a run ended on POSIX by signal N while no child ran: 128 + N, as if the
// signal had ended the launcher (130 for SIGINT, 131 for SIGQUIT, 143 for SIGTERM).
int InterruptedStatus(int signalNumber);

// The run's status: the child's result, or, when an interrupt ended the run while no
// child ran (stopStatus not 0: before the child's creation, which then did not happen,
// or after its end), that interrupt's status, logged as INFO runScope + "::interrupted".
int EndOfRun(const std::string& runScope, int childResult, int stopStatus);

}  // namespace ExeProc
