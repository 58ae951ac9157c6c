/*
 * Turns a way of running into a plain set of start options, and answers the questions around a
 * start: whether to retry, which handles to pass on, what result to report. Nothing here calls the
 * system or keeps state, so each answer depends on the arguments alone. The flags PlanStart sets
 * are the ones RetryWithoutBreakaway tests.
 */
#include "process/child_plan.h"

#include <algorithm>

namespace ExeProc {

namespace {
constexpr unsigned long kAccessDenied = 5;  // ERROR_ACCESS_DENIED
}  // namespace

StartPlan PlanStart(Way way, unsigned char showFlag) {
  StartPlan plan;
  switch (way) {
    case Way::kCaptured:
      plan.captureOutput = true;
      plan.inheritHandles = true;
      plan.showWindow = showFlag == 1 ? kShowWindow : kHideWindow;
      plan.waited = true;
      plan.bound = true;
      break;
    case Way::kPlain:
      plan.waited = true;
      plan.bound = true;
      break;
    case Way::kDetached:
      plan.ownConsoleGroup = true;
      break;
  }
  // Never a process group of its own for a waited child: that would turn Ctrl+C off in
  // it, and the interrupt is the child's to handle.
  if (plan.bound) plan.creationFlags |= CreateFlag::kSuspended;
  // A detached plan ends with flags 0x01000208 and is never suspended, since it is not bound.
  if (plan.ownConsoleGroup) {
    plan.creationFlags |=
        CreateFlag::kDetachedProcess | CreateFlag::kNewProcessGroup | CreateFlag::kBreakawayFromJob;
  }
  return plan;
}

// A second attempt with the breakaway flag cleared gets false here, so the retry cannot loop.
bool RetryWithoutBreakaway(unsigned long flags, unsigned long error) {
  return (flags & CreateFlag::kBreakawayFromJob) != 0 && error == kAccessDenied;
}

std::vector<std::uintptr_t> HandlesToInherit(std::initializer_list<std::uintptr_t> standardHandles) {
  std::vector<std::uintptr_t> list;
  for (std::uintptr_t h : standardHandles) {
    const bool empty = h == 0 || h == ~std::uintptr_t(0);
    // Real handles are multiples of four, so 0x44 passes while 0x3 and 0x7 are dropped.
    const bool consolePseudo = (h & 3) == 3;
    if (empty || consolePseudo) continue;
    if (std::find(list.begin(), list.end(), h) == list.end()) list.push_back(h);
  }
  return list;
}

// Cut to 32 bits first, because unsigned long is 64 bits wide on some hosts.
int ResultOfExitCode(unsigned long code) { return static_cast<int>(static_cast<std::uint32_t>(code)); }

int ResultOfWaitStatus(bool signaled, int number) { return signaled ? 128 + number : number; }

}  // namespace ExeProc
