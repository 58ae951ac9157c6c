#include "process/interrupts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "log/logger.h"
#include "tests/test_support.h"

using testing_support::LogCapture;

namespace {

using ExeProc::ConsoleAnswer;
using ExeProc::SignalAnswer;
using ExeProc::SignalSource;

TEST(ConsoleEvents, InterruptsAreLeftToTheChildAndClosingWaitsForIt) {
  struct Case {
    unsigned long type;
    const char* name;
    ConsoleAnswer watching;
    ConsoleAnswer childEnded;
  } cases[] = {
      {0, "CTRL_C_EVENT", ConsoleAnswer::kLeaveToChild, ConsoleAnswer::kPassOver},
      {1, "CTRL_BREAK_EVENT", ConsoleAnswer::kLeaveToChild, ConsoleAnswer::kPassOver},
      {2, "CTRL_CLOSE_EVENT", ConsoleAnswer::kWaitForChild, ConsoleAnswer::kDefault},
      {5, "CTRL_LOGOFF_EVENT", ConsoleAnswer::kWaitForChild, ConsoleAnswer::kDefault},
      {6, "CTRL_SHUTDOWN_EVENT", ConsoleAnswer::kWaitForChild, ConsoleAnswer::kDefault},
      {3, "3", ConsoleAnswer::kDefault, ConsoleAnswer::kDefault},  // reserved: the next handler decides
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExeProc::ConsoleEventName(c.type), c.name);
    const ExeProc::ConsoleEvent event = ExeProc::ConsoleEventOf(c.type);
    EXPECT_EQ(ExeProc::OnConsoleEvent(event, ExeProc::WatchState::kWatching), c.watching);
    EXPECT_EQ(ExeProc::OnConsoleEvent(event, ExeProc::WatchState::kChildEnded), c.childEnded);
    // Before any child the launcher ends as any console program does.
    EXPECT_EQ(ExeProc::OnConsoleEvent(event, ExeProc::WatchState::kNoChild), ConsoleAnswer::kDefault);
  }
}

// A close event's handler with a scripted child and clock.
struct FakeClose {
  unsigned endsAfterMs = 0;  // the child ends this long after the event; 0: never
  bool claimed = false;      // the run has written the exit-code entry already
  unsigned clock = 0;
  std::vector<unsigned> waits, pauses;

  ExeProc::CloseSteps Steps() {
    ExeProc::CloseSteps s;
    s.waitForChild = [this](unsigned ms) {
      waits.push_back(ms);
      if (endsAfterMs != 0 && endsAfterMs <= clock + ms) {
        clock = endsAfterMs > clock ? endsAfterMs : clock;
        return true;
      }
      clock += ms;
      return false;
    };
    s.exitResult = [] { return 7; };
    s.claimExitEntry = [this] { return !std::exchange(claimed, true); };
    s.elapsedMs = [this] { return clock; };
    s.pause = [this](unsigned ms) {
      pauses.push_back(ms);
      clock += ms;
    };
    return s;
  }
};

TEST(ConsoleEvents, CloseWaitsForTheChildWithinTheBudgetAndLogsItsEndOnce) {
  const std::string scope = "ExeProc::ExeandDisplay::GetExitCodeProcess";
  struct Case {
    const char* name;
    unsigned endsAfterMs;
    bool claimedByRun;
    std::vector<std::string> want;
  } cases[] = {
      {"child ends in time",
       1500,
       false,
       {"INFO: ExeProc::ConsoleCtrlHandler=CTRL_CLOSE_EVENT", "INFO: " + scope + "=7"}},
      {"the run logged the end already", 1500, true, {"INFO: ExeProc::ConsoleCtrlHandler=CTRL_CLOSE_EVENT"}},
      {"child still running",
       0,
       false,
       {"INFO: ExeProc::ConsoleCtrlHandler=CTRL_CLOSE_EVENT",
        "WARNING: ExeProc::ConsoleCtrlHandler=The child is still running"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    FakeClose fake;
    fake.endsAfterMs = c.endsAfterMs;
    fake.claimed = c.claimedByRun;
    ExeProc::HandleConsoleClose(2, scope, fake.Steps());
    EXPECT_EQ(log.Entries(), c.want);
    EXPECT_EQ(fake.waits, std::vector<unsigned>{ExeProc::kCloseBudgetMs});
    // The handler returns only when the budget is spent (the system ends the launcher
    // then), leaving the run the rest of it to end the launcher its own way.
    EXPECT_EQ(fake.clock, ExeProc::kCloseBudgetMs);
    EXPECT_EQ(fake.claimed, c.endsAfterMs != 0 || c.claimedByRun) << "the run must not log the end again";
  }
}

TEST(Signals, PassedOnUnlessTheChildHasItAlready) {
  struct Case {
    const char* name;
    SignalSource source;
    bool fromChild;
    bool childRunning;
    SignalAnswer want;
    const char* scope;
  } cases[] = {
      {"kill to the launcher", SignalSource::kProcess, false, true, SignalAnswer::kForward,
       "ExeProc::ForwardSignal"},
      // The terminal sends to the whole foreground group, the child included.
      {"terminal", SignalSource::kTerminal, false, true, SignalAnswer::kFromTerminal,
       "ExeProc::ForwardSignal::terminal"},
      {"sent by the child", SignalSource::kProcess, true, true, SignalAnswer::kFromChild,
       "ExeProc::ForwardSignal::child"},
      {"child already ended", SignalSource::kProcess, false, false, SignalAnswer::kAfterChild,
       "ExeProc::ForwardSignal::ended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignalAnswer answer = ExeProc::OnSignal(c.source, c.fromChild, c.childRunning);
    EXPECT_EQ(answer, c.want);
    EXPECT_STREQ(ExeProc::SignalLogScope(answer), c.scope);
  }
  std::string names;
  for (ExeProc::Signal s : ExeProc::kWatchedSignals) names += std::string(ExeProc::SignalName(s)) + " ";
  EXPECT_EQ(names, "SIGINT SIGQUIT SIGTERM SIGHUP SIGUSR1 SIGUSR2 ");
}

}  // namespace
