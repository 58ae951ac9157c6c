// The watch on POSIX: the signals that end or interrupt a program are caught while the
// child runs, passed on to it unless it has them already, and logged from the main
// thread (a handler only counts them). The parent-death signal is set in the child
// itself (exe_proc_posix.cpp).
#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "log/logger.h"
#include "process/child_watch.h"
#include "process/interrupts.h"

namespace ExeProc {

namespace {

constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2};  // as kWatchedSignals
constexpr int kCount = sizeof kSignals / sizeof kSignals[0];
constexpr int kAnswers = 4;

std::atomic<pid_t> gChild{0};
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
  const SignalAnswer answer = OnSignal(byProcess ? SignalSource::kProcess : SignalSource::kTerminal,
                                       byProcess && child != 0 && info->si_pid == child, child != 0);
  if (answer == SignalAnswer::kForward) kill(child, sig);
  if (index < kCount) gReceived[index][static_cast<int>(answer)].fetch_add(1);
  errno = saved;
}

}  // namespace

ChildWatch::ChildWatch(std::string exitScope) {
  (void)exitScope;  // nothing here logs the child's end
  gChild.store(0);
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
    if (gSaved[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &sa, nullptr);
  }
}

ChildWatch::~ChildWatch() {
  gChild.store(0);
  for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &gSaved[i], nullptr);
  pthread_sigmask(SIG_SETMASK, &gSavedMask, nullptr);
  Report();
}

void ChildWatch::Watch(std::intptr_t child) {
  gChild.store(static_cast<pid_t>(child));
  sigset_t set = WatchedSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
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
