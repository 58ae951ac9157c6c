// The watch on POSIX: the signals that end or interrupt a program are caught while the
// child runs, passed on to it unless it has them already, and logged from the main
// thread (a handler only counts them). The parent-death signal is set in the child
// itself (exe_proc_posix.cpp).
#include <pthread.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "env/descriptors_posix.h"
#include "log/logger.h"
#include "process/child_watch.h"
#include "process/interrupts.h"

namespace ExeProc {

namespace {

constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2};  // as kWatchedSignals
constexpr int kCount = sizeof kSignals / sizeof kSignals[0];
constexpr int kAnswers = 5;

std::atomic<pid_t> gChild{0};
// The first signal that reached the launcher while no child ran: it ends the run.
std::atomic<int> gStopSignal{0};
bool gCaught[kCount];  // a handler installed (not ignored by the launcher's caller)
bool gCreated = false;  // main thread only
std::atomic<unsigned> gReceived[kCount][kAnswers];
struct sigaction gSaved[kCount];
sigset_t gSavedMask;

static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free,
              "used in a signal handler");

sigset_t WatchedSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kSignals) sigaddset(&set, sig);
  return set;
}

// Sent by kill, sigqueue or tgkill; anything else here comes from the kernel: the
// terminal's interrupt, quit or hang-up, sent to the whole foreground process group.
bool SentByProcess(const siginfo_t* info) {
  if (info->si_code == SI_USER || info->si_code == SI_QUEUE) return true;
#ifdef SI_TKILL
  if (info->si_code == SI_TKILL) return true;
#endif
  return false;
}

void OnWatchedSignal(int sig, siginfo_t* info, void*) {
  const int saved = errno;
  int index = 0;
  while (index < kCount && kSignals[index] != sig) ++index;
  const pid_t child = gChild.load();
  const bool byProcess = SentByProcess(info);
  // Held back until the child is created: with no child here, it has ended. One sent
  // by a process is nobody's but the launcher's once the child has ended, even before
  // the main thread has seen the end; a terminal's reached the child's group as well.
  ChildPhase phase = child != 0 ? ChildPhase::kRunning : ChildPhase::kEnded;
  // The child is not reaped before the watch learns of its end, so its id is still its own.
  if (phase == ChildPhase::kRunning && byProcess && Host::HasEnded(child)) phase = ChildPhase::kEnded;
  const SignalAnswer answer = OnSignal(byProcess ? SignalSource::kProcess : SignalSource::kTerminal,
                                       byProcess && child != 0 && info->si_pid == child, phase);
  if (answer == SignalAnswer::kForward) kill(child, sig);
  if (answer == SignalAnswer::kAfterChild) {
    int none = 0;
    gStopSignal.compare_exchange_strong(none, sig);
  }
  if (index < kCount) gReceived[index][static_cast<int>(answer)].fetch_add(1);
  errno = saved;
}

// Takes the watched signals that are pending (held back by the mask) as received with
// the given answer; the first ends the run. Called with the watched signals blocked.
bool TakePending(SignalAnswer answer) {
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  bool any = false;
  for (int i = 0; i < kCount; ++i) {
    if (!gCaught[i] || sigismember(&pending, kSignals[i]) != 1) continue;
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, kSignals[i]);
    const struct timespec now = {0, 0};
    if (sigtimedwait(&one, nullptr, &now) != kSignals[i]) continue;
    gReceived[i][static_cast<int>(answer)].fetch_add(1);
    int none = 0;
    gStopSignal.compare_exchange_strong(none, kSignals[i]);
    any = true;
  }
  return any;
}

}  // namespace

ChildWatch::ChildWatch(std::string exitScope) {
  (void)exitScope;  // nothing here logs the child's end
  gChild.store(0);
  gStopSignal.store(0);
  gCreated = false;
  // Held back until the child's id is known, so none is lost or passed to nobody.
  sigset_t set = WatchedSet();
  pthread_sigmask(SIG_BLOCK, &set, &gSavedMask);
  struct sigaction sa {};
  sa.sa_sigaction = OnWatchedSignal;
  sa.sa_flags = SA_SIGINFO;  // no SA_RESTART: a wait that is interrupted logs what came
  sa.sa_mask = set;
  for (int i = 0; i < kCount; ++i) {
    sigaction(kSignals[i], nullptr, &gSaved[i]);
    // One the launcher's caller chose to ignore (nohup, a background job of a script)
    // stays ignored, and is not passed on either.
    gCaught[i] = gSaved[i].sa_handler != SIG_IGN;
    if (gCaught[i]) sigaction(kSignals[i], &sa, nullptr);
  }
}

ChildWatch::~ChildWatch() { Finish(); }

bool ChildWatch::StopBeforeStart() { return TakePending(SignalAnswer::kBeforeChild); }

bool ChildWatch::Watch(std::intptr_t child) {
  gCreated = true;
  gChild.store(static_cast<pid_t>(child));
  sigset_t set = WatchedSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  return true;
}

bool ChildWatch::Stopped() const { return gStopSignal.load() != 0; }

int ChildWatch::Finish() {
  if (!finished_) {
    finished_ = true;
    gChild.store(0);
    // Blocked while the handlers are given back, so that one coming meanwhile is taken
    // here rather than lost or left to a default that ends the launcher unlogged.
    sigset_t set = WatchedSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &gSaved[i], nullptr);
    TakePending(gCreated ? SignalAnswer::kAfterChild : SignalAnswer::kBeforeChild);
    pthread_sigmask(SIG_SETMASK, &gSavedMask, nullptr);
  }
  Report();
  const int stop = gStopSignal.load();
  return stop != 0 ? InterruptedStatus(stop) : 0;
}

void ChildWatch::Ended() { gChild.store(0); }

void ChildWatch::Report() {
  for (int i = 0; i < kCount; ++i) {
    for (int a = 0; a < kAnswers; ++a) {
      for (unsigned n = gReceived[i][a].exchange(0); n > 0; --n) {
        Logger::Info(SignalLogScope(static_cast<SignalAnswer>(a)),
                     std::string(SignalName(kWatchedSignals[i])));
      }
    }
  }
}

bool ChildWatch::ClaimExitEntry() { return true; }  // no handler here writes it

}  // namespace ExeProc
