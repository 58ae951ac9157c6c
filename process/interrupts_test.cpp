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
    // Once the run has taken the events over, one that comes before the child exists
    // stops the run: the child would never get it.
    EXPECT_EQ(ExeProc::OnConsoleEvent(event, ExeProc::WatchState::kStarting),
              c.type == 3 ? ConsoleAnswer::kDefault : ConsoleAnswer::kStopStart);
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
  using ExeProc::ChildPhase;
  struct Case {
    const char* name;
    SignalSource source;
    bool fromChild;
    ChildPhase phase;
    SignalAnswer want;
    const char* scope;
  } cases[] = {
      {"kill to the launcher", SignalSource::kProcess, false, ChildPhase::kRunning, SignalAnswer::kForward,
       "ExeProc::ForwardSignal"},
      // The terminal sends to the whole foreground group, the child included.
      {"terminal", SignalSource::kTerminal, false, ChildPhase::kRunning, SignalAnswer::kFromTerminal,
       "ExeProc::ForwardSignal::terminal"},
      {"sent by the child", SignalSource::kProcess, true, ChildPhase::kRunning, SignalAnswer::kFromChild,
       "ExeProc::ForwardSignal::child"},
      {"child already ended", SignalSource::kProcess, false, ChildPhase::kEnded, SignalAnswer::kAfterChild,
       "ExeProc::ForwardSignal::ended"},
      {"terminal, child ended", SignalSource::kTerminal, false, ChildPhase::kEnded, SignalAnswer::kAfterChild,
       "ExeProc::ForwardSignal::ended"},
      // No child in the foreground group yet: the interrupt is the launcher's alone.
      {"terminal, child not created", SignalSource::kTerminal, false, ChildPhase::kNotCreated,
       SignalAnswer::kBeforeChild, "ExeProc::ForwardSignal::notstarted"},
      {"kill, child not created", SignalSource::kProcess, false, ChildPhase::kNotCreated,
       SignalAnswer::kBeforeChild, "ExeProc::ForwardSignal::notstarted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignalAnswer answer = ExeProc::OnSignal(c.source, c.fromChild, c.phase);
    EXPECT_EQ(answer, c.want);
    EXPECT_STREQ(ExeProc::SignalLogScope(answer), c.scope);
  }
  std::string names;
  for (ExeProc::Signal s : ExeProc::kWatchedSignals) names += std::string(ExeProc::SignalName(s)) + " ";
  EXPECT_EQ(names, "SIGINT SIGQUIT SIGTERM SIGHUP SIGUSR1 SIGUSR2 ");
}

// An interrupt that came while no child ran (none created yet, or ended) ends the run as
// that interrupt ends a program, whatever the child's result; the entry says why.
TEST(InterruptedRun, StatusOfTheInterruptInsteadOfTheChilds) {
  struct Case {
    const char* name;
    int childResult;
    int stopStatus;
    int want;
    std::vector<std::string> entries;
  } cases[] = {
      {"no interrupt", 7, 0, 7, {}},
      {"no interrupt, failed start", -1, 0, -1, {}},
      {"SIGINT before the start", -1, ExeProc::InterruptedStatus(2), 130,
       {"INFO: ExeProc::ExeandDisplay::interrupted=130"}},
      {"SIGQUIT before the start", -1, ExeProc::InterruptedStatus(3), 131,
       {"INFO: ExeProc::ExeandDisplay::interrupted=131"}},
      {"SIGTERM after a child that ended 0", 0, ExeProc::InterruptedStatus(15), 143,
       {"INFO: ExeProc::ExeandDisplay::interrupted=143"}},
      {"Ctrl+C before the start", -1, ExeProc::kControlCExit, -1073741510,
       {"INFO: ExeProc::ExeandDisplay::interrupted=-1073741510"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    EXPECT_EQ(ExeProc::EndOfRun("ExeProc::ExeandDisplay", c.childResult, c.stopStatus), c.want);
    EXPECT_EQ(log.Entries(), c.entries);
  }
  EXPECT_EQ(static_cast<unsigned>(ExeProc::kControlCExit), 0xC000013Au);
}

}  // namespace
