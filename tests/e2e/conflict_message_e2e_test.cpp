// End-to-end: what a launch refused by a running program of its family tells its caller.
// Without "-nomessage" and "-autorun" one line on standard error in the form of every
// other stop (the application, the text, the status and the log); with either of them
// nothing at all, the log alone. A display name that is missing or blank gives way to
// the identity. On Windows a message box goes with the line (where someone can see it),
// never without it. Runs on the host chosen by "--host=".
#include <gtest/gtest.h>

#include <memory>

#include "tests/e2e/e2e_harness.h"

using namespace e2e;

namespace {

class ConflictMessage : public HostTest {};

std::vector<std::string> Err(const Kit& kit, const Process& p) {
  std::vector<std::string> err;
  for (const std::string& line : Lines(p.err())) err.push_back(kit.Normalise(line));
  return err;
}

TEST_F(ConflictMessage, StopLineUnlessNoMessageOrAutorun) {
  const HostTools& h = TheHost();
  // Identities of this suite's own: the Windows launchers of a run share one namespace.
  Kit alpha(h, "alpha");
  alpha.WriteChildIni("id=holder\n");
  // Longer than every case below takes; the holder is ended once they are done.
  std::unique_ptr<Process> first(alpha.Start(alpha.LogArgs(), {{"CHILD_SLEEP_MS", "60000"}}));
  ASSERT_TRUE(WaitForFile(alpha.logFile(), "cwd=", 30000)) << "alpha's child did not start";

  const std::string named = "The Beta Tool cannot be invoked while the Alpha Wizard is running.";
  const std::string unnamed = "The refused cannot be invoked while the holder is running.";
  struct Case {
    const char* name;
    std::string displays;  // lines of the [default] section
    std::vector<std::string> options;
    std::string text;  // the conflict's text
    bool line;         // told on standard error
  } cases[] = {
      {"plain",
       "norunwith_display_holder=Alpha Wizard\nnorunwith_display_refused=Beta Tool\n",
       {},
       named,
       true},
      {"-nomessage",
       "norunwith_display_holder=Alpha Wizard\nnorunwith_display_refused=Beta Tool\n",
       {"-nomessage"},
       named,
       false},
      {"-autorun",
       "norunwith_display_holder=Alpha Wizard\nnorunwith_display_refused=Beta Tool\n",
       {"-autorun"},
       named,
       false},
      {"options in capitals", "", {"-NoMessage", "-AUTORUN"}, unnamed, false},
      {"no display names", "norunwith_display_holder=\n", {}, unnamed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kit beta(h, "beta");
    beta.WriteChildIni("id=refused\nnorunwith=holder\n[default]\n" + c.displays);
    std::unique_ptr<Process> p(beta.Start(Concat(beta.LogArgs(), c.options)));
    Outcome o = beta.Collect(*p);
    EXPECT_EQ(o.status, 183);
    EXPECT_TRUE(o.out.empty()) << "no child started";
    EXPECT_TRUE(Has(o.entries, "WARNING: MutexObj::IsRunning=" + c.text)) << ::testing::PrintToString(o);
    EXPECT_EQ(o.entries.back(), "INFO: Launcher::main=183");
    EXPECT_EQ(Err(beta, *p), c.line ? std::vector<std::string>{"setup_console: " + c.text +
                                                               " (status 183, log <SANDBOX>/logs/run.log)"}
                                    : std::vector<std::string>{});
    if (h.wine) {
      // The box, seen in Wine's trace of the dialogs a run creates (headless, it returns at
      // once): shown with the line, never without it.
      Kit traced(h, "traced");
      traced.WriteChildIni("id=refused\nnorunwith=holder\n[default]\n" + c.displays);
      std::unique_ptr<Process> t(
          traced.Start(Concat(traced.LogArgs(), c.options), {{"LAUNCHER_TEST_WINEDEBUG", "trace+dialog"}}));
      traced.Collect(*t);
      EXPECT_EQ(t->err().find("Using message box font") != std::string::npos, c.line) << t->err();
    }
  }
  EXPECT_TRUE(first->Running()) << "the holder ended before every case was run";
  // Killed outright: its child goes with it (the job object; the parent-death signal).
  first.reset();
}

}  // namespace
