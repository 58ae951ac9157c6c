// The end of the session (Windows log-off and shut-down), as the launcher's hidden window
// hears it: the decisions on every host, and on Windows the window's handling during a
// real captured run, the messages sent as the system sends them (to the window where
// there is one; headless Wine makes none, and then to its procedure directly).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "env/env_calls.h"
#include "env/host_env.h"
#include "process/child_watch.h"
#include "process/exe_proc.h"
#include "process/interrupts.h"
#include "tests/test_support.h"

using ExeProc::SessionAnswer;
using ExeProc::SessionMessage;
using ExeProc::WatchState;
using testing_support::LogCapture;

namespace {

TEST(EndSession, MessagesAndTheirAnswers) {
  EXPECT_EQ(ExeProc::SessionMessageOf(0x0011, false), SessionMessage::kQuery);
  EXPECT_EQ(ExeProc::SessionMessageOf(0x0016, true), SessionMessage::kEnd);
  EXPECT_EQ(ExeProc::SessionMessageOf(0x0016, false), SessionMessage::kCancelled);
  EXPECT_EQ(ExeProc::SessionMessageOf(0x0010, true), SessionMessage::kOther);  // WM_CLOSE

  EXPECT_EQ(ExeProc::SessionEventText(SessionMessage::kQuery, 0x80000000ul), "WM_QUERYENDSESSION log-off");
  EXPECT_EQ(ExeProc::SessionEventText(SessionMessage::kEnd, 0), "WM_ENDSESSION shut-down");
  EXPECT_EQ(ExeProc::SessionEventText(SessionMessage::kEnd, 0x40000000ul),
            "WM_ENDSESSION shut-down (critical)");
  EXPECT_EQ(ExeProc::SessionEventText(SessionMessage::kQuery, 1), "WM_QUERYENDSESSION close");
  EXPECT_EQ(ExeProc::SessionEventText(SessionMessage::kCancelled, 0x80000000ul), "WM_ENDSESSION cancelled");

  struct Case {
    SessionMessage message;
    WatchState state;
    SessionAnswer want;
  } cases[] = {
      {SessionMessage::kQuery, WatchState::kNoChild, SessionAnswer::kIgnore},
      {SessionMessage::kQuery, WatchState::kStarting, SessionAnswer::kLog},
      {SessionMessage::kQuery, WatchState::kWatching, SessionAnswer::kLog},
      {SessionMessage::kQuery, WatchState::kChildEnded, SessionAnswer::kIgnore},
      {SessionMessage::kEnd, WatchState::kStarting, SessionAnswer::kStopStart},
      {SessionMessage::kEnd, WatchState::kWatching, SessionAnswer::kWaitForChild},
      {SessionMessage::kEnd, WatchState::kChildEnded, SessionAnswer::kIgnore},
      {SessionMessage::kCancelled, WatchState::kWatching, SessionAnswer::kLog},
      {SessionMessage::kOther, WatchState::kWatching, SessionAnswer::kIgnore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.message) * 10 + static_cast<int>(c.state));
    EXPECT_EQ(ExeProc::OnSessionMessage(c.message, c.state), c.want);
  }
}

// The end of the session is spent as a console close is: the child's end waited for
// within the budget and logged once, or the child said to run on.
TEST(EndSession, WaitsForTheChildWithinTheBudget) {
  for (bool ends : {true, false}) {
    SCOPED_TRACE(ends ? "the child ends" : "the child runs on");
    LogCapture log;
    unsigned clock = 0;
    bool claimed = false;
    ExeProc::CloseSteps steps;
    steps.waitForChild = [&](unsigned ms) {
      clock += ends ? 1000 : ms;
      return ends;
    };
    steps.exitResult = [] { return 3010; };
    steps.claimExitEntry = [&] { return !std::exchange(claimed, true); };
    steps.elapsedMs = [&] { return clock; };
    steps.pause = [&](unsigned ms) { clock += ms; };
    ExeProc::HandleSessionEnd("WM_ENDSESSION log-off", "ExeProc::ExeandDisplay::GetExitCodeProcess", steps);
    const std::vector<std::string> want =
        ends ? std::vector<std::string>{"INFO: ExeProc::EndSession=WM_ENDSESSION log-off",
                                        "INFO: ExeProc::ExeandDisplay::GetExitCodeProcess=3010"}
             : std::vector<std::string>{"INFO: ExeProc::EndSession=WM_ENDSESSION log-off",
                                        "WARNING: ExeProc::EndSession=The child is still running"};
    EXPECT_EQ(log.Entries(), want);
    EXPECT_EQ(clock, ExeProc::kCloseBudgetMs) << "the rest of the budget is left to the run";
  }
}

#ifdef _WIN32
std::string ChildCommand() {
  std::string self;
  Host::ResolveModulePath(nullptr, &self);
  return "\"" + EnvCalls::FolderOf(self) + "\\test_child.exe\"";
}

// A log-off while a captured child runs: the query and the end are logged, the child's end
// is waited for and logged once (the run does not log it again), and the run ends with the
// child's status.
TEST(EndSession, LogOffDuringACapturedRun) {
  testing_support::ScopedEnv quiet("CHILD_QUIET", "1");
  testing_support::ScopedEnv sleep("CHILD_SLEEP_MS", "1500");
  testing_support::ScopedEnv exit("CHILD_EXIT", "3010");
  LogCapture log;
  std::vector<std::intptr_t> answers;
  std::thread driver([&] {
    // Within the child's wait: the messages come while it runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    answers.push_back(ExeProc::DeliverSessionMessage(WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF));
    answers.push_back(ExeProc::DeliverSessionMessage(WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF));
  });
  const int result = ExeProc::ExeandDisplay(200, 0, ChildCommand());
  driver.join();
  EXPECT_EQ(result, 3010);
  EXPECT_EQ(answers, (std::vector<std::intptr_t>{TRUE, 0})) << "the session may end";
  std::vector<std::string> session;
  for (const std::string& e : log.Entries()) {
    if (e.find("EndSession") != std::string::npos || e.find("GetExitCodeProcess") != std::string::npos)
      session.push_back(e);
  }
  EXPECT_EQ(session, (std::vector<std::string>{"INFO: ExeProc::EndSession=WM_QUERYENDSESSION log-off",
                                               "INFO: ExeProc::EndSession=WM_ENDSESSION log-off",
                                               "INFO: ExeProc::ExeandDisplay::GetExitCodeProcess=3010"}));
}
#endif

}  // namespace
