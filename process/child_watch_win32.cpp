// The watch on Windows: a console control handler of the launcher's own (never
// SetConsoleCtrlHandler(NULL, TRUE), which children would inherit), a hidden top-level
// window on a thread of its own that hears the end of the session (log-off, shut-down),
// and a job object that ends the child when the launcher's last handle to it closes,
// which is how a launcher killed outright takes its child along.
#include <windows.h>

#include <atomic>
#include <string>

#include "log/logger.h"
#include "process/child_plan.h"
#include "process/child_watch.h"
#include "process/interrupts.h"
#include "process/log_scopes.h"

namespace ExeProc {

namespace {

std::atomic<WatchState> gState{WatchState::kNoChild};
bool gHandlerInstalled = false;  // main thread only
std::atomic<int> gHandlersRunning{0};
std::atomic<HANDLE> gChild{nullptr};  // the watch's own handle to the child
std::atomic<bool> gExitClaimed{false};
// The status of an event that came before the child was created: it is then never run.
std::atomic<int> gStopStatus{0};
// Taken around the claim on the exit-code entry and around an interrupt's entry, so that
// an interrupt's entry never stands after the child's exit code: the system runs the
// handler on a thread of its own, which may start only once the child has already died
// of the same Ctrl+C.
SRWLOCK gEntryOrder = SRWLOCK_INIT;
std::string gExitScope;  // written before gState is kWatching, read by handlers after
HANDLE gJob = nullptr;

bool ClaimExit() {
  AcquireSRWLockExclusive(&gEntryOrder);
  const bool first = !gExitClaimed.exchange(true);
  ReleaseSRWLockExclusive(&gEntryOrder);
  return first;
}

std::string ErrorText() { return std::to_string(static_cast<int>(GetLastError())); }

// Kill on close, so that the launcher's end by any means ends the child; silent
// breakaway, so that the child's own children are never in the job.
bool SetJobLimits(HANDLE job, DWORD flags) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
  ZeroMemory(&limits, sizeof limits);
  limits.BasicLimitInformation.LimitFlags = flags;
  return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) != 0;
}

HANDLE CreateKillOnCloseJob() {
  HANDLE job = CreateJobObjectA(nullptr, nullptr);  // not inheritable
  if (job == nullptr) {
    Logger::Warning(LogScope::kCreateJob, ErrorText());
    return nullptr;
  }
  if (!SetJobLimits(job, JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK)) {
    Logger::Warning(LogScope::kSetJob, ErrorText());
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

// A launcher that ends normally kills nothing: the limit goes before the job does.
void ReleaseJob(HANDLE job) {
  if (job == nullptr) return;
  SetJobLimits(job, JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK);
  CloseHandle(job);
}

// The host's steps of a close or of the session's end, timed from start.
CloseSteps HostCloseSteps(ULONGLONG start) {
  CloseSteps steps;
  steps.waitForChild = [](unsigned ms) {
    HANDLE child = gChild.load();
    if (child == nullptr) {
      Sleep(ms);
      return false;
    }
    return WaitForSingleObject(child, ms) == WAIT_OBJECT_0;
  };
  steps.exitResult = [] {
    DWORD code = 0;
    GetExitCodeProcess(gChild.load(), &code);
    return ResultOfExitCode(code);
  };
  steps.claimExitEntry = [] { return ClaimExit(); };
  steps.elapsedMs = [start] { return static_cast<unsigned>(GetTickCount64() - start); };
  steps.pause = [](unsigned ms) { Sleep(ms); };
  return steps;
}

// Runs on a thread the system creates for the event.
BOOL WINAPI OnConsoleControl(DWORD type) {
  ++gHandlersRunning;
  struct Leave {
    ~Leave() { --gHandlersRunning; }
  } leave;
  // Decided under the lock that the child's creation takes too, so that an event is
  // either before the creation (the child is not run) or the child's.
  AcquireSRWLockExclusive(&gEntryOrder);
  const ConsoleAnswer answer = OnConsoleEvent(ConsoleEventOf(type), gState.load());
  if (answer == ConsoleAnswer::kStopStart) {
    int none = 0;
    gStopStatus.compare_exchange_strong(none, kControlCExit);
    Logger::Info(LogScope::kConsoleEvent, ConsoleEventName(type));
  }
  // Once the child's end is claimed for the log the event changed nothing, and its
  // entry would follow the exit code: none is written then.
  if (answer == ConsoleAnswer::kLeaveToChild && !gExitClaimed.load()) {
    Logger::Info(LogScope::kConsoleEvent, ConsoleEventName(type));
  }
  ReleaseSRWLockExclusive(&gEntryOrder);
  switch (answer) {
    case ConsoleAnswer::kDefault:
      return FALSE;
    case ConsoleAnswer::kLeaveToChild:
    case ConsoleAnswer::kPassOver:
      return TRUE;
    case ConsoleAnswer::kStopStart:
      // The system ends the launcher soon after a close event whatever the handler
      // answers: the run meanwhile ends the launcher its own way.
      if (ConsoleEventOf(type) != ConsoleEvent::kCtrlC && ConsoleEventOf(type) != ConsoleEvent::kCtrlBreak) {
        Sleep(kCloseBudgetMs);
      }
      return TRUE;
    case ConsoleAnswer::kWaitForChild:
      break;
  }
  HandleConsoleClose(type, gExitScope, HostCloseSteps(GetTickCount64()));
  return TRUE;
}

// ---- The end of the session ----

const char kSessionWindowClass[] = "TarvokPloverLauncherSession";
std::atomic<HWND> gSessionWindow{nullptr};
bool gSessionThreadStarted = false;  // main thread only

// What the hidden window does with the session's messages; on its own thread.
LRESULT SessionMessageAnswer(UINT message, WPARAM wParam, LPARAM lParam) {
  const SessionMessage kind = SessionMessageOf(message, wParam != FALSE);
  const std::string event = SessionEventText(kind, static_cast<unsigned long>(lParam));
  ++gHandlersRunning;
  struct Leave {
    ~Leave() { --gHandlersRunning; }
  } leave;
  AcquireSRWLockExclusive(&gEntryOrder);
  const SessionAnswer answer = OnSessionMessage(kind, gState.load());
  if (answer == SessionAnswer::kStopStart) {
    int none = 0;
    gStopStatus.compare_exchange_strong(none, kControlCExit);
    Logger::Info(LogScope::kEndSession, event);
  }
  if (answer == SessionAnswer::kLog && !gExitClaimed.load()) Logger::Info(LogScope::kEndSession, event);
  ReleaseSRWLockExclusive(&gEntryOrder);
  if (answer == SessionAnswer::kWaitForChild) {
    HandleSessionEnd(event, gExitScope, HostCloseSteps(GetTickCount64()));
  } else if (answer == SessionAnswer::kStopStart) {
    // The system may end the launcher once this returns: the run ends it its own way
    // meanwhile.
    Sleep(kCloseBudgetMs);
  }
  // The session may always end: the launcher never holds a log-off or shut-down up.
  return message == WM_QUERYENDSESSION ? TRUE : 0;
}

LRESULT CALLBACK SessionWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (SessionMessageOf(message, wParam != FALSE) == SessionMessage::kOther) {
    return DefWindowProcA(window, message, wParam, lParam);
  }
  return SessionMessageAnswer(message, wParam, lParam);
}

// A top-level window (a message-only one hears no broadcast), never shown, and its loop.
// Where none can be made (a desktop without a window driver, as headless Wine has) the
// launcher goes without: the console handler's events stay.
// Set once the thread has its window, or has given up on one.
HANDLE gSessionSettled = nullptr;

HWND MakeSessionWindow() {
  WNDCLASSA windowClass;
  ZeroMemory(&windowClass, sizeof windowClass);
  windowClass.lpfnWndProc = SessionWindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kSessionWindowClass;
  if (!RegisterClassA(&windowClass)) return nullptr;
  return CreateWindowExA(0, kSessionWindowClass, "", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                         windowClass.hInstance, nullptr);
}

DWORD WINAPI SessionThread(LPVOID) {
  HWND window = MakeSessionWindow();
  SetEvent(gSessionSettled);
  if (window == nullptr) return 0;
  gSessionWindow.store(window);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}

void StartSessionWindow() {
  if (gSessionThreadStarted) return;
  gSessionThreadStarted = true;
  gSessionSettled = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 64 * 1024, SessionThread, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread != nullptr) CloseHandle(thread);
}

// A run that ends while the thread is still making its window (a child that could not
// be started ends it within milliseconds) waits for that first: a process that ends
// while one of its threads is halfway through creating a window can lose its exit
// status under Wine. Bounded: the window is the launcher's extra, never a wait of its own.
void AwaitSessionWindow() {
  if (gSessionSettled != nullptr) WaitForSingleObject(gSessionSettled, 3000);
}

}  // namespace

ChildWatch::ChildWatch(std::string exitScope) {
  gExitScope = std::move(exitScope);
  gExitClaimed.store(false);
  gStopStatus.store(0);
  gChild.store(nullptr);
  gJob = CreateKillOnCloseJob();
  gState.store(WatchState::kStarting);
  // Installed once and kept for the launcher's remaining moments: a Ctrl+C that reaches
  // the launcher only after its child died of it is then passed over rather than left
  // to the default, which would end the launcher before it logs the child's status.
  if (!gHandlerInstalled) {
    gHandlerInstalled = SetConsoleCtrlHandler(OnConsoleControl, TRUE) != FALSE;
    if (!gHandlerInstalled) Logger::Warning(LogScope::kSetConsoleEvents, ErrorText());
  }
  StartSessionWindow();
}

ChildWatch::~ChildWatch() {
  AwaitSessionWindow();
  gState.store(WatchState::kChildEnded);
  // A close event's handler still waiting on the child keeps the handle; the system
  // ends the launcher within seconds then anyway.
  if (gHandlersRunning.load() == 0) {
    if (HANDLE child = gChild.exchange(nullptr)) CloseHandle(child);
  }
  ReleaseJob(gJob);
  gJob = nullptr;
}

bool ChildWatch::StopBeforeStart() { return gStopStatus.load() != 0; }

bool ChildWatch::Watch(std::intptr_t child) {
  HANDLE process = reinterpret_cast<HANDLE>(child);
  // Fails where an outer job forbids jobs inside it (before Windows 8): the run goes on,
  // and the child is then not ended with a launcher killed outright.
  if (gJob != nullptr && !AssignProcessToJobObject(gJob, process)) {
    Logger::Warning(LogScope::kAssignJob, ErrorText());
  }
  HANDLE own = nullptr;
  if (DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &own,
                      SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0)) {
    gChild.store(own);
  }
  AcquireSRWLockExclusive(&gEntryOrder);
  const bool stopped = gStopStatus.load() != 0;
  if (!stopped) gState.store(WatchState::kWatching);
  ReleaseSRWLockExclusive(&gEntryOrder);
  return !stopped;
}

void ChildWatch::Ended() {}  // the close handler asks the child's handle itself

void ChildWatch::Report() {}  // the control handler logs as the events come

bool ChildWatch::ClaimExitEntry() { return ClaimExit(); }

std::intptr_t DeliverSessionMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  if (HWND window = gSessionWindow.load()) return SendMessageA(window, message, wParam, lParam);
  return SessionMessageAnswer(message, wParam, lParam);
}

bool HasSessionWindow() { return gSessionWindow.load() != nullptr; }

bool ChildWatch::Stopped() const { return false; }  // after the child's end, interrupts are passed over

int ChildWatch::Finish() {
  finished_ = true;
  return gStopStatus.load();
}

}  // namespace ExeProc
