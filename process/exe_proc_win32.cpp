// The runner on Windows: the system splits the command line and starts the child.
#include "process/exe_proc.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "log/logger.h"
#include "process/capture.h"
#include "process/child_plan.h"
#include "process/child_watch.h"
#include "process/interrupts.h"
#include "process/wow64_redirection.h"

namespace ExeProc {

static_assert(CreateFlag::kSuspended == CREATE_SUSPENDED && CreateFlag::kDetachedProcess == DETACHED_PROCESS &&
                  CreateFlag::kNewProcessGroup == CREATE_NEW_PROCESS_GROUP &&
                  CreateFlag::kBreakawayFromJob == CREATE_BREAKAWAY_FROM_JOB,
              "the plan's creation flags are the system's");
static_assert(kShowWindow == SW_SHOW && kHideWindow == SW_HIDE, "the plan's show states are the system's");

namespace {

int LastError() { return static_cast<int>(GetLastError()); }

// The process and thread handles of a created child, closed on every way out.
struct Child {
  PROCESS_INFORMATION pi;
  Child() { std::memset(&pi, 0, sizeof pi); }
  ~Child() {
    if (pi.hThread) CloseHandle(pi.hThread);
    if (pi.hProcess) CloseHandle(pi.hProcess);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
};

// A start-up record that always sets the show-window state; its attribute list, when
// set, names the only handles the child inherits.
struct Startup {
  STARTUPINFOEXA ex;
  explicit Startup(const StartPlan& plan) {
    std::memset(&ex, 0, sizeof ex);
    ex.StartupInfo.cb = sizeof ex.StartupInfo;
    ex.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    ex.StartupInfo.wShowWindow = static_cast<WORD>(plan.showWindow);
  }
};

// An attribute list with exactly the given handles to inherit. The handles must be
// inheritable, listed once and real (no console pseudo-handle); the list must outlive
// the CreateProcess call.
class HandleList {
 public:
  explicit HandleList(const std::vector<std::uintptr_t>& handles) {
    for (std::uintptr_t h : handles) handles_.push_back(reinterpret_cast<HANDLE>(h));
  }
  ~HandleList() {
    if (ready_) DeleteProcThreadAttributeList(list());
  }
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;

  bool empty() const { return handles_.empty(); }
  // Builds the list: false with the last error set when the system refuses it.
  bool Build() {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.resize(size);
    if (!InitializeProcThreadAttributeList(list(), 1, 0, &size)) return false;
    ready_ = true;
    return UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     handles_.size() * sizeof(HANDLE), nullptr, nullptr) != 0;
  }
  LPPROC_THREAD_ATTRIBUTE_LIST list() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data()); }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> buffer_;
  bool ready_ = false;
};

// The one place where a child process is created.
bool Create(std::string& commandLine, BOOL inherit, DWORD flags, Startup* si, Child* child) {
  return Wow64Redirection::AroundChildCreation([&] {
    return CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, inherit, flags, nullptr, nullptr,
                          &si->ex.StartupInfo, &child->pi) != 0;
  });
}

enum class Started { kYes, kFailed, kInterrupted };

// Starts a waited child under the watch: created suspended, put into the launcher's job,
// then let run, so it never runs outside the job. Logs a failure under failScope. Not
// created, or ended before it ran, when an interrupt came before the creation.
Started StartWatched(std::string& commandLine, const StartPlan& plan, Startup* si, HandleList* inherit,
                     ChildWatch& watch, const char* failScope, Child* child) {
  DWORD flags = plan.creationFlags;
  if (inherit && !inherit->empty()) {
    if (!inherit->Build()) {
      Logger::Error(std::string(failScope) + "::UpdateProcThreadAttribute", LastError());
      return Started::kFailed;
    }
    si->ex.StartupInfo.cb = sizeof si->ex;
    si->ex.lpAttributeList = inherit->list();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  const BOOL inheritAny = inherit && !inherit->empty() ? TRUE : FALSE;
  if (watch.StopBeforeStart()) return Started::kInterrupted;
  if (!Create(commandLine, inheritAny, flags, si, child)) {
    Logger::Error(failScope, LastError());
    return Started::kFailed;
  }
  if (!watch.Watch(reinterpret_cast<std::intptr_t>(child->pi.hProcess))) {
    // Still suspended: it has run nothing.
    TerminateProcess(child->pi.hProcess, static_cast<UINT>(kControlCExit));
    WaitForSingleObject(child->pi.hProcess, INFINITE);
    return Started::kInterrupted;
  }
  if (ResumeThread(child->pi.hThread) == static_cast<DWORD>(-1)) {
    Logger::Error("ExeProc::ResumeThread", LastError());
    TerminateProcess(child->pi.hProcess, static_cast<UINT>(-1));
    return Started::kFailed;
  }
  return Started::kYes;
}

// The standard output for the console copy; null when there is none (logged).
HANDLE ConsoleOutput() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE) {
    Logger::Error("ExeProc::ExeandDisplay::GetStdHandle::INVALID_HANDLE_VALUE", LastError());
    return nullptr;
  }
  if (out == nullptr) {
    Logger::Error("ExeProc::ExeandDisplay::GetStdHandle::NULL", LastError());
    return nullptr;
  }
  return out;
}

// The captured child's output pipe: a named pipe whose read end, the launcher's, is
// overlapped, so that the wait for output can be a wait for the child's end too (an
// anonymous pipe can only be read blocking); the write end, the child's, is an ordinary
// inheritable handle. One instance, connected at once: no other process can take it.
bool MakeOutputPipe(HANDLE* readEnd, HANDLE* writeEnd) {
  static LONG made = 0;
  char name[80];
  std::snprintf(name, sizeof name, "\\\\.\\pipe\\launcher-output-%lu-%ld", GetCurrentProcessId(),
                InterlockedIncrement(&made));
  *readEnd = CreateNamedPipeA(name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                              PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                              static_cast<DWORD>(kReadBlock), 0, nullptr);
  if (*readEnd == INVALID_HANDLE_VALUE) {
    *readEnd = nullptr;
    return false;
  }
  SECURITY_ATTRIBUTES sa;
  sa.nLength = sizeof sa;
  sa.lpSecurityDescriptor = nullptr;
  sa.bInheritHandle = TRUE;
  *writeEnd = CreateFileA(name, GENERIC_WRITE, 0, &sa, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (*writeEnd == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    CloseHandle(*readEnd);
    *readEnd = *writeEnd = nullptr;
    SetLastError(error);
    return false;
  }
  return true;
}

// The captured run's wait on the child's output and on the child's end: one overlapped
// read is outstanding at a time, and is cancelled if reading stops before it completes.
class OutputWatch {
 public:
  OutputWatch(HANDLE pipe, HANDLE child) : pipe_(pipe), child_(child), block_(kReadBlock) {
    std::memset(&read_, 0, sizeof read_);
    read_.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  }
  ~OutputWatch() {
    if (pending_) {
      DWORD got = 0;
      CancelIoEx(pipe_, &read_);
      GetOverlappedResult(pipe_, &read_, &got, TRUE);
    }
    if (read_.hEvent) CloseHandle(read_.hEvent);
  }
  OutputWatch(const OutputWatch&) = delete;
  OutputWatch& operator=(const OutputWatch&) = delete;

  OutputWait Await(int ms) {
    if (ready_) return OutputWait::kReadable;
    if (!pending_) {
      ResetEvent(read_.hEvent);
      const BOOL done = ReadFile(pipe_, block_.data(), static_cast<DWORD>(block_.size()), nullptr, &read_);
      if (!done && GetLastError() != ERROR_IO_PENDING) {
        failed_ = true;  // the output's end once every write end is closed
        ready_ = true;
        return OutputWait::kReadable;
      }
      pending_ = true;
      if (done) {
        ready_ = true;
        return OutputWait::kReadable;
      }
    }
    HANDLE waits[2] = {read_.hEvent, child_};
    const DWORD count = (reported_ || read_.hEvent == nullptr) ? 1 : 2;
    const DWORD r = WaitForMultipleObjects(count, read_.hEvent ? waits : waits + 1, FALSE,
                                           ms < 0 ? INFINITE : static_cast<DWORD>(ms));
    if (r == WAIT_TIMEOUT) return OutputWait::kTimedOut;
    if (read_.hEvent && r == WAIT_OBJECT_0 + 1) {
      reported_ = true;
      return OutputWait::kChildEnded;
    }
    // The read completed (or the wait failed: the read then blocks until it completes).
    ready_ = true;
    return OutputWait::kReadable;
  }

  long long Read(char* buffer, std::size_t size) {
    if (!ready_ && Await(-1) != OutputWait::kReadable) return -1;
    ready_ = false;
    if (failed_) return -1;
    DWORD got = 0;
    const BOOL done = GetOverlappedResult(pipe_, &read_, &got, TRUE);
    pending_ = false;
    if (!done) return -1;
    if (got > size) got = static_cast<DWORD>(size);
    std::memcpy(buffer, block_.data(), got);
    return got;
  }

 private:
  HANDLE pipe_;
  HANDLE child_;
  std::vector<char> block_;
  OVERLAPPED read_;
  bool pending_ = false;   // a read is outstanding
  bool ready_ = false;     // and has completed (or failed)
  bool failed_ = false;    // the last read failed at once
  bool reported_ = false;  // the child's end has been answered
};

int CopyToConsole(HANDLE out, const char* data, std::size_t size) {
  return WriteAll(data, size, kConsoleWriteMost, [out](const char* piece, std::size_t n, std::size_t* done) {
    DWORD wrote = 0;
    if (!WriteFile(out, piece, static_cast<DWORD>(n), &wrote, nullptr)) return LastError();
    *done = wrote;
    return 0;
  });
}

// Waits for a waited child's end: its result, or -1 when the wait fails (logged under
// the run's scope). The exit-code entry is written once, here or by a close event's
// handler that saw the child end first.
int WaitForEnd(HANDLE process, ChildWatch& watch, const std::string& runScope, const std::string& commandLine) {
  if (WaitForSingleObject(process, INFINITE) == WAIT_FAILED) {
    int error = LastError();
    if (!commandLine.empty()) Logger::Error(runScope + "::WaitForSingleObject::cmd", commandLine);
    Logger::Error(runScope + "::WaitForSingleObject", error);
    return -1;
  }
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  const int result = ResultOfExitCode(code);
  if (watch.ClaimExitEntry()) Logger::Info(runScope + "::GetExitCodeProcess", static_cast<long>(result));
  return result;
}

DWORD WINAPI Worker(LPVOID commandLine) {
  return static_cast<DWORD>(ThreadProc(*static_cast<std::string*>(commandLine)));
}

}  // namespace

void PrepareLauncher() {}  // a console that went away already shows as a failed write

int ExeandDisplay(int launcherMode, unsigned char show, std::string commandLine) {
  const StartPlan plan = PlanStart(Way::kCaptured, show);
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!MakeOutputPipe(&readEnd, &writeEnd)) {
    Logger::Error("ExeProc::ExeandDisplay::CreatePipe", LastError());
    return -1;
  }
  Startup si(plan);
  si.ex.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
  si.ex.StartupInfo.hStdInput = nullptr;
  si.ex.StartupInfo.hStdOutput = writeEnd;
  si.ex.StartupInfo.hStdError = writeEnd;
  // Exactly the pipe's write end: not the launcher's own standard handles, through which
  // a caller reading the launcher's output would wait for the child's children too.
  HandleList inherit(HandlesToInherit({reinterpret_cast<std::uintptr_t>(si.ex.StartupInfo.hStdInput),
                                       reinterpret_cast<std::uintptr_t>(writeEnd),
                                       reinterpret_cast<std::uintptr_t>(writeEnd)}));
  ChildWatch watch("ExeProc::ExeandDisplay::GetExitCodeProcess");
  Child child;
  if (StartWatched(commandLine, plan, &si, &inherit, watch, "ExeProc::ExeandDisplay", &child) != Started::kYes) {
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    return EndOfRun("ExeProc::ExeandDisplay", -1, watch.Finish());
  }
  // Only the child's copies of the write end remain: the pipe ends once they close.
  if (!CloseHandle(writeEnd)) {
    Logger::Error("ExeProc::ReadFromPipe", std::string("Closing handle failed"));
  } else {
    OutputWatch output(readEnd, child.pi.hProcess);
    CaptureStreams streams;
    streams.read = [&](char* buffer, std::size_t size) { return output.Read(buffer, size); };
    streams.await = [&](int ms) { return output.Await(ms); };
    streams.nowMs = [] { return static_cast<unsigned long long>(GetTickCount64()); };
    // The handle is the process's own, lent by GetStdHandle: it stays open.
    if (HANDLE out = ConsoleOutput()) {
      streams.writeConsole = [out](const char* data, std::size_t size) { return CopyToConsole(out, data, size); };
    }
    ReadFromPipe(launcherMode, streams);
  }
  // Closed before the wait in every case, so a child that fills the pipe cannot hang.
  CloseHandle(readEnd);
  const int result = WaitForEnd(child.pi.hProcess, watch, "ExeProc::ExeandDisplay", "");
  return EndOfRun("ExeProc::ExeandDisplay", result, watch.Finish());
}

int ExeandWait(std::string commandLine) {
  const StartPlan plan = PlanStart(Way::kPlain, 0);
  Startup si(plan);
  ChildWatch watch("ExeProc::ExeandWait::GetExitCodeProcess");
  Child child;
  if (StartWatched(commandLine, plan, &si, nullptr, watch, "ExeProc::ExeandWait::CreateProcess", &child) !=
      Started::kYes) {
    return EndOfRun("ExeProc::ExeandWait", -1, watch.Finish());
  }
  const int result = WaitForEnd(child.pi.hProcess, watch, "ExeProc::ExeandWait", commandLine);
  return EndOfRun("ExeProc::ExeandWait", result, watch.Finish());
}

int execute(std::string commandLine) {
  // The worker's copy lives in this frame until the wait below is over.
  HANDLE worker = CreateThread(nullptr, 0, Worker, &commandLine, 0, nullptr);
  if (worker == nullptr) {
    Logger::Error("ExeProc::execute::CreateThread", LastError());
    ExitProcess(static_cast<UINT>(-1));
  }
  if (WaitForMultipleObjects(1, &worker, TRUE, INFINITE) == WAIT_FAILED) {
    Logger::Error("ExeProc::execute::WaitForMultipleObjects", LastError());
    CloseHandle(worker);
    return -1;
  }
  // 0 once the child runs; -1 when it could not be created, as for the waited runs.
  DWORD result = 0;
  GetExitCodeThread(worker, &result);
  CloseHandle(worker);
  return static_cast<int>(result);
}

int ThreadProc(std::string commandLine) {
  const StartPlan plan = PlanStart(Way::kDetached, 0);
  Startup si(plan);
  Child child;
  // Off the caller's console and out of its Ctrl+C, and out of the caller's job where
  // that job allows it, so that it outlives the launcher.
  DWORD flags = plan.creationFlags;
  if (!Create(commandLine, FALSE, flags, &si, &child)) {
    DWORD error = GetLastError();
    if (!RetryWithoutBreakaway(flags, error)) {
      Logger::Error("ExeProc::ThreadProc::CreateProcess", static_cast<int>(error));
      return -1;
    }
    Logger::Info("ExeProc::ThreadProc::CreateProcess::CREATE_BREAKAWAY_FROM_JOB", static_cast<int>(error));
    flags &= ~CreateFlag::kBreakawayFromJob;
    if (!Create(commandLine, FALSE, flags, &si, &child)) {
      Logger::Error("ExeProc::ThreadProc::CreateProcess", LastError());
      return -1;
    }
  }
  // Not waited for: the child goes on after the launcher has ended.
  return 0;
}

}  // namespace ExeProc
