// The runs' host on POSIX: the command line is split as Windows would split it, the child
// is started by fork and exec with exactly the descriptors each way of running names, and
// its end is read from waitpid.
#include "process/log_scopes.h"
#include "process/run_host.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sched.h>
#include <sys/prctl.h>
#endif

#include "env/descriptors_posix.h"
#include "log/logger.h"
#include "process/capture.h"
#include "process/capture_splice.h"
#include "process/child_plan.h"
#include "process/child_watch.h"
#include "process/command_split.h"
#include "process/exe_proc.h"
#include "process/interrupts.h"
#include "process/program_search.h"

extern char** environ;

namespace ExeProc {

namespace {

// What the launcher's caller gave it, recorded at start: the child gets it back, so a
// signal the caller ignored (nohup's SIGHUP, a runner's SIGPIPE or SIGINT) stays ignored
// in the child as it would across exec, and everything the launcher itself set (its
// handlers, its ignored SIGPIPE and SIGXFSZ, its default SIGCHLD) is undone there.
// Recorded when the program is loaded, and again by PrepareLauncher.
// Only the signals below the real-time ones: the launcher changes no other, and the rest
// reach the child as the caller left them (an ignored one stays ignored across fork and
// exec, a handler of the C library's goes back to the default at exec).
#ifdef SIGRTMIN
int SignalsToRecord() { return SIGRTMIN < NSIG ? SIGRTMIN : NSIG; }
#else
int SignalsToRecord() { return NSIG; }
#endif
struct CallerSignals {
  int count = 0;
  bool ignored[NSIG] = {};
  sigset_t mask;
  CallerSignals() { Record(); }
  void Record() {
    count = SignalsToRecord();
    for (int sig = 1; sig < count; ++sig) {
      struct sigaction sa;
      ignored[sig] = sigaction(sig, nullptr, &sa) == 0 && sa.sa_handler == SIG_IGN;
    }
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  }
};
CallerSignals gCaller;

// Everything the child needs, prepared before the fork: between fork and exec the
// child only makes calls that are safe there.
struct Launch {
  StartPlan plan;
  std::string path;
  std::vector<std::string> args;
  std::vector<char*> argv;
  int maxFd = 1024;  // for closing descriptors where close_range is missing
  pid_t launcher = 0;
};

// Closes every descriptor from first on except one; close_range where the kernel has it.
void CloseFrom(int first, int except, int maxFd) {
#ifdef SYS_close_range
  bool below = except <= first || syscall(SYS_close_range, first, except - 1, 0) == 0;
  if (below && syscall(SYS_close_range, except + 1, ~0U, 0) == 0) return;
#endif
  for (int fd = first; fd < maxFd; ++fd) {
    if (fd != except) close(fd);
  }
}

// A child bound to the launcher gets SIGTERM when the launcher dies, even by SIGKILL,
// and ends at once when the launcher is gone already. Its own children are not bound
// (the setting is cleared in every fork). Linux only: other systems have no equivalent.
void BindToLauncher(pid_t launcher) {
#ifdef __linux__
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != launcher) _exit(128 + SIGTERM);
#else
  (void)launcher;
#endif
}

// The child's side, after fork: descriptors, session, signals, then exec. Reports a
// failure's errno through the error pipe and ends.
[[noreturn]] void BecomeChild(const Launch& launch, int output, int errorPipe) {
  int error = 0;
  if (launch.plan.bound) BindToLauncher(launch.launcher);
  if (launch.plan.ownConsoleGroup) {
    // A session of its own, and a parent that ends at once: the launcher never waits
    // for the child, and the child is no zombie of it.
    setsid();
    pid_t pid = fork();
    if (pid < 0) error = errno;
    if (pid != 0) {
      if (error != 0) (void)!write(errorPipe, &error, sizeof error);
      _exit(0);
    }
    // Nothing of the caller's terminal or pipes: a caller that reads the launcher's
    // output sees its end when the launcher ends, and a reader that goes away cannot
    // end the child with SIGPIPE.
    int null = open("/dev/null", O_RDWR);
    if (null < 0) error = errno;
    for (int fd = 0; fd < 3 && error == 0; ++fd) {
      if (null != fd && dup2(null, fd) < 0) error = errno;
    }
  }
  if (launch.plan.captureOutput) {
    // Standard input is opened once 1 and 2 are taken, so that it cannot land on them.
    int null = -1;
    if (dup2(output, 1) < 0 || dup2(output, 2) < 0 || (null = open("/dev/null", O_RDONLY)) < 0 ||
        (null != 0 && dup2(null, 0) < 0)) {
      error = errno;
    }
  }
  if (error == 0) {
    CloseFrom(3, errorPipe, launch.maxFd);
    struct sigaction dfl {}, ign {};
    dfl.sa_handler = SIG_DFL;
    ign.sa_handler = SIG_IGN;
    for (int sig = 1; sig < gCaller.count; ++sig) sigaction(sig, gCaller.ignored[sig] ? &ign : &dfl, nullptr);
    sigprocmask(SIG_SETMASK, &gCaller.mask, nullptr);
    execve(launch.path.c_str(), launch.argv.data(), environ);
    error = errno;
  }
  (void)!write(errorPipe, &error, sizeof error);
  _exit(127);
}

// Creates the child process that runs BecomeChild. On Linux, for a child the launcher
// waits for, the child borrows the launcher's memory until its exec (clone with CLONE_VM
// and CLONE_VFORK, on a stack mapped for it, the way the C library's posix_spawn does):
// no page tables to copy and no page copied on write. The launcher's signals are all
// blocked meanwhile, and the child has its own copy of their dispositions and of the
// descriptors. The detached child forks again, so it and the sanitizer builds (whose
// checks follow the stack) take a plain fork; so does a launcher whose system refuses
// that clone (a seccomp filter that lets fork through, as sandboxes have) or has no
// memory to map the stack.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LAUNCHER_SANITIZED 1
#elif defined(__has_feature)  // clang names its sanitizers only here
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LAUNCHER_SANITIZED 1
#endif
#endif
#if defined(__linux__) && !defined(LAUNCHER_SANITIZED)
#define LAUNCHER_SHARED_SPAWN 1
#endif
struct ChildStart {
  const Launch* launch;
  int output;
  int errorPipe;
};
#ifdef LAUNCHER_SHARED_SPAWN
int RunChild(void* start) {
  const ChildStart& c = *static_cast<const ChildStart*>(start);
  BecomeChild(*c.launch, c.output, c.errorPipe);
}

// The child's stack, apart from the launcher's own (which may be as small as the
// caller's `ulimit -s` lets it be), with an unmapped page below it, so that an overflow
// ends the child at once rather than writing over the launcher's memory.
constexpr std::size_t kChildStack = 64 * 1024;

// Clones the child on a mapped stack; -1 with errno set when that fails, *refused
// telling whether a plain fork may still do (clone refused or missing, no memory).
pid_t CloneChild(const ChildStart& start, bool* refused) {
  const long page = sysconf(_SC_PAGESIZE);
  const std::size_t guard = page > 0 ? static_cast<std::size_t>(page) : 4096;
  const std::size_t size = kChildStack + guard;
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (map == MAP_FAILED) {
    *refused = true;
    return -1;
  }
  (void)mprotect(map, guard, PROT_NONE);
  // The launcher is stopped until the child's exec or end, so the stack is free after.
  pid_t pid = clone(RunChild, static_cast<char*>(map) + size, CLONE_VM | CLONE_VFORK | SIGCHLD,
                    const_cast<ChildStart*>(&start));
  const int error = errno;
  munmap(map, size);
  *refused = pid < 0 && (error == EPERM || error == ENOSYS);
  errno = error;
  return pid;
}
#endif
pid_t ForkChild(const ChildStart& start) {
#ifdef LAUNCHER_SHARED_SPAWN
  if (!start.launch->plan.ownConsoleGroup) {
    bool refused = false;
    pid_t pid = CloneChild(start, &refused);
    if (pid >= 0 || !refused) return pid;
  }
#endif
  pid_t pid = fork();
  if (pid == 0) BecomeChild(*start.launch, start.output, start.errorPipe);
  return pid;
}

// What Start returns when an interrupt came before the child was created.
constexpr pid_t kInterrupted = -2;

// Starts the child; a watched one is handed to the watch before any signal can reach
// the launcher. Returns its process id (for the detached way: 0 once it runs),
// kInterrupted when the watch stopped it, or -1 with the system's error code in *error.
pid_t Start(const std::string& commandLine, Way way, int output, ChildWatch* watch, int* error) {
  Launch launch;
  launch.plan = PlanStart(way, 0);
  launch.launcher = getpid();
  std::string program;
  if (!CommandSplit::Program(commandLine, &program)) {
    *error = ENOENT;
    return -1;
  }
  // The one look-up kitcheck predicts with: beside the launcher first, then PATH or the
  // working folder.
  const ProgramSearch::Result found = ProgramSearch::Find(program, ProgramSearch::Here());
  if (!found.exec) {
    *error = found.code;
    return -1;
  }
  launch.path = found.path;
  launch.args = CommandSplit::Arguments(commandLine);
  for (std::string& arg : launch.args) launch.argv.push_back(&arg[0]);
  launch.argv.push_back(nullptr);
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < 65536) {
    launch.maxFd = static_cast<int>(limit.rlim_cur);
  } else {
    launch.maxFd = 65536;
  }

  // A caller's ignored SIGCHLD would let the kernel reap the child, and the wait for it
  // would fail.
  signal(SIGCHLD, SIG_DFL);
  int report[2];
  if (!Host::MakePipe(report)) {
    *error = errno;
    return -1;
  }
  // No handler of the launcher may run in the child before its signals are reset, and
  // no interrupt may come between the look at those that came and the fork.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  if (watch && watch->StopBeforeStart()) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    close(report[0]);
    close(report[1]);
    return kInterrupted;
  }
  pid_t pid = ForkChild(ChildStart{&launch, output, report[1]});
  int forkError = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid > 0 && watch) watch->Watch(pid);
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    *error = forkError;
    return -1;
  }
  int childError = 0;
  ssize_t got;
  do {
    got = read(report[0], &childError, sizeof childError);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof childError) && watch) watch->Ended();
  if (got == static_cast<ssize_t>(sizeof childError) || way == Way::kDetached) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (got == static_cast<ssize_t>(sizeof childError)) {
    *error = childError;
    return -1;
  }
  return way == Way::kDetached ? 0 : pid;
}

// Waits for the child's end: true with its exit code, or 128 + N when signal N ended it.
// The watch learns of the end before the child is reaped, so no signal is passed on to
// a process id that has been given to another process meanwhile.
bool Wait(pid_t pid, ChildWatch& watch, int* code, int* error) {
  siginfo_t info;
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) {
      *error = errno;
      return false;
    }
    watch.Report();
  }
  watch.Ended();
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      *error = errno;
      return false;
    }
  }
  *code = ResultOfWaitStatus(WIFSIGNALED(status), WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
  return true;
}

// A descriptor that becomes readable when the child ends (Linux 5.3 and later); -1
// where there is none, and the child is then looked at every 100 ms instead.
int ChildEndDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
  return Host::AboveStandard(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));  // close-on-exec
#else
  (void)pid;
  return -1;
#endif
}

long long NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The captured run's wait on the child's output and on the child's end; the watch
// learns of the end here already, so that a signal that comes after it is passed on to
// nobody and stops the wait.
class OutputWatch {
 public:
  OutputWatch(int output, pid_t pid, ChildWatch& watch)
      : output_(output), pid_(pid), ended_(ChildEndDescriptor(pid)), watch_(watch) {}
  ~OutputWatch() {
    if (ended_ >= 0) close(ended_);
  }
  OutputWatch(const OutputWatch&) = delete;
  OutputWatch& operator=(const OutputWatch&) = delete;

  OutputWait Await(int ms) {
    const long long deadline = ms < 0 ? -1 : NowMs() + ms;
    for (;;) {
      if (watch_.Stopped()) return OutputWait::kStopped;
      int limit = deadline < 0 ? -1 : static_cast<int>(std::max(0LL, deadline - NowMs()));
      struct pollfd fds[2] = {{output_, POLLIN, 0}, {ended_, POLLIN, 0}};
      const nfds_t count = (!reported_ && ended_ >= 0) ? 2 : 1;
      if (!reported_ && ended_ < 0 && (limit < 0 || limit > 100)) limit = 100;
      const int n = poll(fds, count, limit);
      if (n < 0) {
        if (errno != EINTR) return OutputWait::kReadable;  // the read reports it
        watch_.Report();
        continue;
      }
      if (fds[0].revents != 0) return OutputWait::kReadable;
      if (!reported_ && (ended_ < 0 || fds[1].revents != 0) && Host::HasEnded(pid_)) {
        reported_ = true;
        watch_.Ended();
        return OutputWait::kChildEnded;
      }
      if (deadline >= 0 && NowMs() >= deadline) return OutputWait::kTimedOut;
    }
  }

 private:
  int output_;
  pid_t pid_;
  int ended_;
  bool reported_ = false;
  ChildWatch& watch_;
};

long long ReadSome(int fd, char* buffer, std::size_t size, ChildWatch& watch) {
  for (;;) {
    ssize_t n = read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
    watch.Report();
  }
}

// Writes all the bytes to the console: 0, or the system's error code. A stop request
// ends it with the rest unwritten (0: the run ends at once, and a console that takes
// nothing cannot hold it).
int WriteAll(int fd, const char* data, std::size_t size, ChildWatch& watch) {
  return Host::WriteAll(fd, data, size, [](void* context, bool interrupted) {
    ChildWatch& w = *static_cast<ChildWatch*>(context);
    if (interrupted) w.Report();
    return !w.Stopped();
  }, &watch);
}

}  // namespace

void PrepareLauncher() {
  gCaller.Record();
  // A console that went away shows as a failed write, and a write past the file-size
  // limit as a failed write too, instead of a signal that ends the launcher.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGCHLD, SIG_DFL);
}

int execute(std::string commandLine, Failure* failure) {
  // No worker here: the start itself returns once the child has run its exec, and
  // nothing of the launcher waits on it after.
  return ThreadProc(std::move(commandLine), failure);
}

namespace RunHost {

bool MakePipe(OutputPipe* pipe, int* error) {
  int fds[2];
  if (!Host::MakePipe(fds)) {
    *error = errno;
    return false;
  }
  EnlargePipe(fds[1]);
  pipe->read = fds[0];
  pipe->write = fds[1];
  return true;
}

bool CloseEnd(std::intptr_t end) { return close(static_cast<int>(end)) == 0; }

Child::~Child() {}  // a process id holds nothing

Started StartWatched(std::string& commandLine, Way way, unsigned char, OutputPipe* pipe, ChildWatch& watch,
                     const char* failScope, Child* child, Failure* failure) {
  int error = 0;
  const pid_t pid = Start(commandLine, way, pipe ? static_cast<int>(pipe->write) : -1, &watch, &error);
  if (pid == kInterrupted) return Started::kInterrupted;
  if (pid < 0) {
    Logger::Error(failScope, Fail(failure, Failure::Stage::kStart, error));
    return Started::kFailed;
  }
  child->process = pid;
  return Started::kYes;
}

void ReadOutput(int launcherMode, const OutputPipe& pipe, const Child& child, ChildWatch& watch) {
  const int read = static_cast<int>(pipe.read);
  OutputWatch output(read, static_cast<pid_t>(child.process), watch);
  CaptureStreams streams;
  streams.read = [&](char* buffer, std::size_t size) { return ReadSome(read, buffer, size, watch); };
  streams.await = [&](int ms) { return output.Await(ms); };
  streams.nowMs = [] { return static_cast<unsigned long long>(NowMs()); };
  int console = -1;
  if (fcntl(STDOUT_FILENO, F_GETFD) == -1) {
    Logger::Error(LogScope::kConsoleInvalid, errno);
  } else {
    console = STDOUT_FILENO;
    streams.writeConsole = [&watch](const char* data, std::size_t size) {
      return WriteAll(STDOUT_FILENO, data, size, watch);
    };
  }
  SpliceCapture splice(read, console, streams.writeConsole, [&watch] { watch.Report(); },
                       [&watch] { return watch.Stopped(); });
  if (splice.Usable()) {
    streams.move = [&splice](bool copy, int* consoleError) { return splice.Move(copy, consoleError); };
  }
  ReadFromPipe(launcherMode, streams);
}

bool WaitForEnd(const Child& child, ChildWatch& watch, int* result, int* error) {
  return Wait(static_cast<pid_t>(child.process), watch, result, error);
}

bool StartDetached(std::string& commandLine, int* error) {
  return Start(commandLine, Way::kDetached, -1, nullptr, error) >= 0;
}

}  // namespace RunHost

}  // namespace ExeProc
