// Keeps a captured or plain child under the launcher's watch, from before it is created
// until its run returns: interrupts are left to the child while the launcher stays to
// the end, termination of the launcher is passed on to it (POSIX), the console's close
// is spent waiting for it (Windows), and a launcher killed outright takes the child
// along (Windows: a job object; Linux: the parent-death signal, set in the child).
// One child is watched at a time.
#pragma once

#include <cstdint>
#include <string>

namespace ExeProc {

class ChildWatch {
 public:
  // Takes over interrupts and termination before the child is created. exitScope is
  // the log scope of the run's exit-code entry.
  explicit ChildWatch(std::string exitScope);
  // Gives everything back as it was; kills nothing.
  ~ChildWatch();
  ChildWatch(const ChildWatch&) = delete;
  ChildWatch& operator=(const ChildWatch&) = delete;

  // Called right before the child is created: true when an interrupt or termination has
  // reached the launcher since the watch began; the child is then not created, and
  // Finish gives the run's interrupted status. POSIX: called with every signal blocked,
  // so that none comes between the answer and the fork.
  bool StopBeforeStart();
  // The child has been created (Windows: suspended, its process handle; it is put into
  // the launcher's job here, and a failure is logged as WARNING. POSIX: its process id,
  // given while signals are still blocked after the fork). False when an interrupt came
  // after StopBeforeStart answered (Windows): the child must then be ended unrun.
  bool Watch(std::intptr_t child);
  // The child has ended (POSIX: before it is reaped, so its id cannot be reused while a
  // signal is passed on).
  void Ended();
  // True once an interrupt has come that ends the run although no child runs (POSIX:
  // after the child's end): a wait for the child's output stops at once then.
  bool Stopped() const;
  // Logs what reached the launcher meanwhile; called on the main thread whenever one of
  // its waits is interrupted, and at the end.
  void Report();
  // True for the first caller only: whether the run writes the exit-code entry, which
  // a close event's handler may have written already.
  bool ClaimExitEntry();
  // Gives interrupts and termination back (POSIX: taking first any that came since the
  // child's end) and logs what came: the status of an interrupt that reached the
  // launcher while no child ran (before the creation, or after the end), else 0.
  int Finish();

 private:
  bool finished_ = false;
};

// Windows: what the launcher's hidden window does with a message of the session's end
// (WM_QUERYENDSESSION, WM_ENDSESSION), sent to the window where there is one, else given
// to its procedure directly (headless Wine makes no windows); for a test driver.
std::intptr_t DeliverSessionMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
// Windows: whether the hidden window was made (it is, once a watch has begun, where the
// desktop has a window driver).
bool HasSessionWindow();

}  // namespace ExeProc
