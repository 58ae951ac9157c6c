// The runner on Windows: the system splits the command line and starts the child.
#include "process/exe_proc.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "env/host_env.h"
#include "env/random_source.h"
#include "log/logger.h"
#include "process/capture.h"
#include "process/child_plan.h"
#include "process/child_watch.h"
#include "process/interrupts.h"
#include "process/log_scopes.h"
#include "process/output_pipe.h"
#include "process/wow64_redirection.h"

namespace ExeProc {

static_assert(CreateFlag::kSuspended == CREATE_SUSPENDED && CreateFlag::kDetachedProcess == DETACHED_PROCESS &&
                  CreateFlag::kNewProcessGroup == CREATE_NEW_PROCESS_GROUP &&
                  CreateFlag::kBreakawayFromJob == CREATE_BREAKAWAY_FROM_JOB,
              "the plan's creation flags are the system's");
static_assert(kErrorFilenameExcedRange == ERROR_FILENAME_EXCED_RANGE,
              "the system's code for a long command line");
static_assert(kShowWindow == SW_SHOW && kHideWindow == SW_HIDE, "the plan's show states are the system's");

namespace {

int LastError() { return static_cast<int>(GetLastError()); }

// The output pipe's buffer: the child writes on while the launcher copies, and the
// copies come in fewer, larger blocks.
constexpr DWORD kPipeSize = 1 << 20;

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

// The command line's length in the characters CreateProcess counts (UTF-16 units).
std::size_t WideLength(const std::string& text) {
  if (text.empty()) return 0;
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  return n > 0 ? static_cast<std::size_t>(n) : text.size();
}

// The one place where a child process is created. A command line over the system's
// bound is refused here as Windows refuses it (Wine would take it).
bool Create(std::string& commandLine, BOOL inherit, DWORD flags, Startup* si, Child* child) {
  if (WideLength(commandLine) > kWindowsCommandLineMost) {
    SetLastError(kErrorFilenameExcedRange);
    return false;
  }
  return Wow64Redirection::AroundChildCreation([&] {
    return CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, inherit, flags, nullptr, nullptr,
                          &si->ex.StartupInfo, &child->pi) != 0;
  });
}

enum class Started { kYes, kFailed, kInterrupted };

// Starts a waited child under the watch: created suspended, put into the launcher's job,
// then let run, so it never runs outside the job. Logs a failure under the run's scopes. Not
// created, or ended before it ran, when an interrupt came before the creation.
Started StartWatched(std::string& commandLine, const StartPlan& plan, Startup* si, HandleList* inherit,
                     ChildWatch& watch, const RunScopes& scopes, Child* child, Failure* failure) {
  DWORD flags = plan.creationFlags;
  if (inherit && !inherit->empty()) {
    if (!inherit->Build()) {
      Logger::Error(scopes.attributes, Fail(failure, Failure::Stage::kStart, LastError()));
      return Started::kFailed;
    }
    si->ex.StartupInfo.cb = sizeof si->ex;
    si->ex.lpAttributeList = inherit->list();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  const BOOL inheritAny = inherit && !inherit->empty() ? TRUE : FALSE;
  if (watch.StopBeforeStart()) return Started::kInterrupted;
  if (!Create(commandLine, inheritAny, flags, si, child)) {
    Logger::Error(scopes.start, Fail(failure, Failure::Stage::kStart, LastError()));
    return Started::kFailed;
  }
  if (!watch.Watch(reinterpret_cast<std::intptr_t>(child->pi.hProcess))) {
    // Still suspended: it has run nothing.
    TerminateProcess(child->pi.hProcess, static_cast<UINT>(kControlCExit));
    WaitForSingleObject(child->pi.hProcess, INFINITE);
    return Started::kInterrupted;
  }
  if (ResumeThread(child->pi.hThread) == static_cast<DWORD>(-1)) {
    Logger::Error(LogScope::kResumeThread, Fail(failure, Failure::Stage::kStart, LastError()));
    TerminateProcess(child->pi.hProcess, static_cast<UINT>(-1));
    return Started::kFailed;
  }
  return Started::kYes;
}

// The standard output for the console copy; null when there is none (logged).
HANDLE ConsoleOutput() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE) {
    Logger::Error(LogScope::kConsoleInvalid, LastError());
    return nullptr;
  }
  if (out == nullptr) {
    Logger::Error(LogScope::kConsoleNull, LastError());
    return nullptr;
  }
  return out;
}

// The captured child's standard input: the null device, inheritable, so that a read gives
// end of file at once (as /dev/null does on POSIX) rather than failing on an empty handle.
// Null, after a WARNING, where the system gives none.
HANDLE OpenNullInput() {
  SECURITY_ATTRIBUTES sa;
  sa.nLength = sizeof sa;
  sa.lpSecurityDescriptor = nullptr;
  sa.bInheritHandle = TRUE;
  HANDLE in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in != INVALID_HANDLE_VALUE) return in;
  Logger::Warning(LogScope::kNullInput, std::to_string(LastError()));
  return nullptr;
}

// The captured run's wait on the child's output and on the child's end: one overlapped
// read is outstanding at a time, and is cancelled if reading stops before it completes.
class OutputWatch {
 public:
  OutputWatch(HANDLE pipe, HANDLE child) : pipe_(pipe), child_(child), block_(new char[kReadBlock]) {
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
      const BOOL done = ReadFile(pipe_, block_.get(), static_cast<DWORD>(kReadBlock), nullptr, &read_);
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
    std::memcpy(buffer, block_.get(), got);
    return got;
  }

 private:
  HANDLE pipe_;
  HANDLE child_;
  std::unique_ptr<char[]> block_;  // read into as it is, never filled first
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
// the run's scopes). The exit-code entry is written once, here or by a close event's
// handler that saw the child end first.
int WaitForEnd(HANDLE process, ChildWatch& watch, const RunScopes& scopes, const std::string& commandLine,
               Failure* failure) {
  if (WaitForSingleObject(process, INFINITE) == WAIT_FAILED) {
    int error = LastError();
    if (!commandLine.empty()) Logger::Error(scopes.waitCommand, commandLine);
    Logger::Error(scopes.wait, Fail(failure, Failure::Stage::kWait, error));
    return -1;
  }
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  const int result = ResultOfExitCode(code);
  if (watch.ClaimExitEntry()) Logger::Info(scopes.exitCode, static_cast<long>(result));
  return result;
}

struct WorkerTask {
  std::string* commandLine;
  Failure* failure;
};

DWORD WINAPI Worker(LPVOID task) {
  WorkerTask* t = static_cast<WorkerTask*>(task);
  return static_cast<DWORD>(ThreadProc(*t->commandLine, t->failure));
}

}  // namespace

// The captured child's output pipe: a named pipe whose read end, the launcher's, is
// overlapped, so that the wait for output can be a wait for the child's end too (an
// anonymous pipe can only be read blocking); the write end, the child's, is an ordinary
// inheritable handle. One instance, connected at once, local clients only, and an access
// list for the launcher's account alone: nobody else can open it meanwhile.
bool MakeOutputPipe(const std::function<int(std::uint64_t*)>& draw, PipeEnds* ends, std::string* name) {
  const Host::PrivateAccess pipeAccess(Host::PrivateAccess::Kind::kFile, false);
  if (!pipeAccess.attributes()) {
    SetLastError(static_cast<DWORD>(pipeAccess.error()));
    return false;
  }
  HANDLE readEnd = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < kOutputPipeNames && readEnd == INVALID_HANDLE_VALUE; ++attempt) {
    std::uint64_t bits = 0;
    if (const int error = draw(&bits)) {
      SetLastError(static_cast<DWORD>(error));
      return false;
    }
    *name = OutputPipeName(GetCurrentProcessId(), bits);
    readEnd = CreateNamedPipeA(name->c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                               PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                               kPipeSize, 0, static_cast<SECURITY_ATTRIBUTES*>(pipeAccess.attributes()));
    if (readEnd == INVALID_HANDLE_VALUE && !OutputPipeNameTaken(LastError())) return false;
  }
  if (readEnd == INVALID_HANDLE_VALUE) return false;  // every name taken: the last error says how
  SECURITY_ATTRIBUTES sa;
  sa.nLength = sizeof sa;
  sa.lpSecurityDescriptor = nullptr;
  sa.bInheritHandle = TRUE;
  HANDLE writeEnd = CreateFileA(name->c_str(), GENERIC_WRITE, 0, &sa, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (writeEnd == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    CloseHandle(readEnd);
    SetLastError(error);
    return false;
  }
  ends->read = reinterpret_cast<std::intptr_t>(readEnd);
  ends->write = reinterpret_cast<std::intptr_t>(writeEnd);
  return true;
}

void PrepareLauncher() {}  // a console that went away already shows as a failed write

int ExeandDisplay(int launcherMode, unsigned char show, std::string commandLine, Failure* failure) {
  const StartPlan plan = PlanStart(Way::kCaptured, show);
  PipeEnds ends;
  std::string pipeName;
  if (!MakeOutputPipe(Host::Random64, &ends, &pipeName)) {
    Logger::Error(LogScope::kCapturedPipe, Fail(failure, Failure::Stage::kStart, LastError()));
    return -1;
  }
  HANDLE readEnd = reinterpret_cast<HANDLE>(ends.read), writeEnd = reinterpret_cast<HANDLE>(ends.write);
  HANDLE nullInput = OpenNullInput();
  Startup si(plan);
  si.ex.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
  si.ex.StartupInfo.hStdInput = nullInput;
  si.ex.StartupInfo.hStdOutput = writeEnd;
  si.ex.StartupInfo.hStdError = writeEnd;
  // Exactly the pipe's write end and the null device: not the launcher's own standard
  // handles, through which a caller reading the launcher's output would wait for the
  // child's children too.
  HandleList inherit(HandlesToInherit({reinterpret_cast<std::uintptr_t>(si.ex.StartupInfo.hStdInput),
                                       reinterpret_cast<std::uintptr_t>(writeEnd),
                                       reinterpret_cast<std::uintptr_t>(writeEnd)}));
  const RunScopes& scopes = ScopesOf(Way::kCaptured);
  ChildWatch watch(scopes.exitCode);
  Child child;
  const Started started = StartWatched(commandLine, plan, &si, &inherit, watch, scopes, &child, failure);
  if (nullInput) CloseHandle(nullInput);  // the child has its own copy
  if (started != Started::kYes) {
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    return EndOfRun(scopes.run, -1, watch.Finish());
  }
  // Only the child's copies of the write end remain: the pipe ends once they close.
  if (!CloseHandle(writeEnd)) {
    Logger::Error(LogScope::kReadFromPipe, std::string("Closing handle failed"));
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
  const int result = WaitForEnd(child.pi.hProcess, watch, scopes, "", failure);
  return EndOfRun(scopes.run, result, watch.Finish());
}

int ExeandWait(std::string commandLine, Failure* failure) {
  const StartPlan plan = PlanStart(Way::kPlain, 0);
  Startup si(plan);
  const RunScopes& scopes = ScopesOf(Way::kPlain);
  ChildWatch watch(scopes.exitCode);
  Child child;
  if (StartWatched(commandLine, plan, &si, nullptr, watch, scopes, &child, failure) != Started::kYes) {
    return EndOfRun(scopes.run, -1, watch.Finish());
  }
  const int result = WaitForEnd(child.pi.hProcess, watch, scopes, commandLine, failure);
  return EndOfRun(scopes.run, result, watch.Finish());
}

int execute(std::string commandLine, Failure* failure) {
  // The worker's copy lives in this frame until the wait below is over.
  WorkerTask task{&commandLine, failure};
  HANDLE worker = CreateThread(nullptr, 0, Worker, &task, 0, nullptr);
  if (worker == nullptr) {
    Logger::Error(LogScope::kWorkerThread, LastError());
    ExitProcess(static_cast<UINT>(-1));
  }
  if (WaitForMultipleObjects(1, &worker, TRUE, INFINITE) == WAIT_FAILED) {
    Logger::Error(LogScope::kWorkerWait, Fail(failure, Failure::Stage::kWait, LastError()));
    CloseHandle(worker);
    return -1;
  }
  // 0 once the child runs; -1 when it could not be created, as for the waited runs.
  DWORD result = 0;
  GetExitCodeThread(worker, &result);
  CloseHandle(worker);
  return static_cast<int>(result);
}

int ThreadProc(std::string commandLine, Failure* failure) {
  const StartPlan plan = PlanStart(Way::kDetached, 0);
  Startup si(plan);
  Child child;
  // Off the caller's console and out of its Ctrl+C, and out of the caller's job where
  // that job allows it, so that it outlives the launcher.
  DWORD flags = plan.creationFlags;
  if (!Create(commandLine, FALSE, flags, &si, &child)) {
    DWORD error = GetLastError();
    if (!RetryWithoutBreakaway(flags, error)) {
      Logger::Error(ScopesOf(Way::kDetached).start,
                    Fail(failure, Failure::Stage::kStart, static_cast<int>(error)));
      return -1;
    }
    Logger::Info(LogScope::kDetachedInJob, static_cast<int>(error));
    flags &= ~CreateFlag::kBreakawayFromJob;
    if (!Create(commandLine, FALSE, flags, &si, &child)) {
      Logger::Error(ScopesOf(Way::kDetached).start, Fail(failure, Failure::Stage::kStart, LastError()));
      return -1;
    }
  }
  // Not waited for: the child goes on after the launcher has ended.
  return 0;
}

}  // namespace ExeProc
