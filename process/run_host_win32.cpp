// The runs' host on Windows: the system splits the command line and starts the child.
#include "process/log_scopes.h"
#include "process/run_host.h"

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
#include "process/exe_proc.h"
#include "process/interrupts.h"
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

// The one place where a child process is created; its handles are the child's from here
// on, closed on every way out. A command line over the system's bound is refused here as
// Windows refuses it (Wine would take it).
bool Create(std::string& commandLine, BOOL inherit, DWORD flags, Startup* si, RunHost::Child* child) {
  if (WideLength(commandLine) > kWindowsCommandLineMost) {
    SetLastError(kErrorFilenameExcedRange);
    return false;
  }
  PROCESS_INFORMATION pi;
  std::memset(&pi, 0, sizeof pi);
  const bool created = Wow64Redirection::AroundChildCreation([&] {
    return CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, inherit, flags, nullptr, nullptr,
                          &si->ex.StartupInfo, &pi) != 0;
  });
  if (!created) return false;
  child->process = reinterpret_cast<std::intptr_t>(pi.hProcess);
  child->thread = reinterpret_cast<std::intptr_t>(pi.hThread);
  return true;
}

HANDLE ProcessOf(const RunHost::Child& child) { return reinterpret_cast<HANDLE>(child.process); }

using RunHost::Started;

// Starts a waited child under the watch: created suspended, put into the launcher's job,
// then let run, so it never runs outside the job. Logs a failure under failScope. Not
// created, or ended before it ran, when an interrupt came before the creation.
Started CreateWatched(std::string& commandLine, const StartPlan& plan, Startup* si, HandleList* inherit,
                      ChildWatch& watch, const char* failScope, RunHost::Child* child, Failure* failure) {
  DWORD flags = plan.creationFlags;
  if (inherit && !inherit->empty()) {
    if (!inherit->Build()) {
      Logger::Error(std::string(failScope) + "::UpdateProcThreadAttribute",
                    Fail(failure, Failure::Stage::kStart, LastError()));
      return Started::kFailed;
    }
    si->ex.StartupInfo.cb = sizeof si->ex;
    si->ex.lpAttributeList = inherit->list();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  const BOOL inheritAny = inherit && !inherit->empty() ? TRUE : FALSE;
  if (watch.StopBeforeStart()) return Started::kInterrupted;
  if (!Create(commandLine, inheritAny, flags, si, child)) {
    Logger::Error(failScope, Fail(failure, Failure::Stage::kStart, LastError()));
    return Started::kFailed;
  }
  if (!watch.Watch(child->process)) {
    // Still suspended: it has run nothing.
    TerminateProcess(ProcessOf(*child), static_cast<UINT>(kControlCExit));
    WaitForSingleObject(ProcessOf(*child), INFINITE);
    return Started::kInterrupted;
  }
  if (ResumeThread(reinterpret_cast<HANDLE>(child->thread)) == static_cast<DWORD>(-1)) {
    Logger::Error(LogScope::kResumeThread, Fail(failure, Failure::Stage::kStart, LastError()));
    TerminateProcess(ProcessOf(*child), static_cast<UINT>(-1));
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

int execute(std::string commandLine, Failure* failure) {
  // The worker's copy lives in this frame until the wait below is over.
  WorkerTask task{&commandLine, failure};
  HANDLE worker = CreateThread(nullptr, 0, Worker, &task, 0, nullptr);
  if (worker == nullptr) {
    Logger::Error(LogScope::kWorkerThread, LastError());
    ExitProcess(static_cast<UINT>(-1));
  }
  if (WaitForMultipleObjects(1, &worker, TRUE, INFINITE) == WAIT_FAILED) {
    Logger::Error(LogScope::kWorkerWait,
                  Fail(failure, Failure::Stage::kWait, LastError()));
    CloseHandle(worker);
    return -1;
  }
  // 0 once the child runs; -1 when it could not be created, as for the waited runs.
  DWORD result = 0;
  GetExitCodeThread(worker, &result);
  CloseHandle(worker);
  return static_cast<int>(result);
}

namespace RunHost {

bool MakePipe(OutputPipe* pipe, int* error) {
  PipeEnds ends;
  std::string pipeName;
  if (!MakeOutputPipe(Host::Random64, &ends, &pipeName)) {
    *error = LastError();
    return false;
  }
  pipe->read = ends.read;
  pipe->write = ends.write;
  pipe->input = reinterpret_cast<std::intptr_t>(OpenNullInput());
  return true;
}

bool CloseEnd(std::intptr_t end) { return CloseHandle(reinterpret_cast<HANDLE>(end)) != 0; }

Child::~Child() {
  if (thread) CloseHandle(reinterpret_cast<HANDLE>(thread));
  if (process) CloseHandle(reinterpret_cast<HANDLE>(process));
}

Started StartWatched(std::string& commandLine, Way way, unsigned char show, OutputPipe* pipe, ChildWatch& watch,
                     const char* failScope, Child* child, Failure* failure) {
  const StartPlan plan = PlanStart(way, show);
  Startup si(plan);
  if (!pipe) return CreateWatched(commandLine, plan, &si, nullptr, watch, failScope, child, failure);
  HANDLE writeEnd = reinterpret_cast<HANDLE>(pipe->write);
  si.ex.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
  si.ex.StartupInfo.hStdInput = reinterpret_cast<HANDLE>(pipe->input);
  si.ex.StartupInfo.hStdOutput = writeEnd;
  si.ex.StartupInfo.hStdError = writeEnd;
  // Exactly the pipe's write end and the null device: not the launcher's own standard
  // handles, through which a caller reading the launcher's output would wait for the
  // child's children too.
  HandleList inherit(HandlesToInherit({reinterpret_cast<std::uintptr_t>(si.ex.StartupInfo.hStdInput),
                                       reinterpret_cast<std::uintptr_t>(writeEnd),
                                       reinterpret_cast<std::uintptr_t>(writeEnd)}));
  const Started started = CreateWatched(commandLine, plan, &si, &inherit, watch, failScope, child, failure);
  if (pipe->input) CloseHandle(reinterpret_cast<HANDLE>(pipe->input));  // the child has its own copy
  pipe->input = 0;
  return started;
}

void ReadOutput(int launcherMode, const OutputPipe& pipe, const Child& child, ChildWatch&) {
  OutputWatch output(reinterpret_cast<HANDLE>(pipe.read), ProcessOf(child));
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

bool WaitForEnd(const Child& child, ChildWatch&, int* result, int* error) {
  if (WaitForSingleObject(ProcessOf(child), INFINITE) == WAIT_FAILED) {
    *error = LastError();
    return false;
  }
  DWORD code = 0;
  GetExitCodeProcess(ProcessOf(child), &code);
  *result = ResultOfExitCode(code);
  return true;
}

bool StartDetached(std::string& commandLine, int* error) {
  const StartPlan plan = PlanStart(Way::kDetached, 0);
  Startup si(plan);
  Child child;
  // Off the caller's console and out of its Ctrl+C, and out of the caller's job where
  // that job allows it, so that it outlives the launcher.
  DWORD flags = plan.creationFlags;
  if (Create(commandLine, FALSE, flags, &si, &child)) return true;
  *error = LastError();
  if (!RetryWithoutBreakaway(flags, static_cast<DWORD>(*error))) return false;
  Logger::Info(LogScope::kDetachedInJob, *error);
  flags &= ~CreateFlag::kBreakawayFromJob;
  if (Create(commandLine, FALSE, flags, &si, &child)) return true;
  *error = LastError();
  return false;
}

}  // namespace RunHost

}  // namespace ExeProc
