// End-to-end tests of how the launcher runs its child, on the host chosen on the command
// line: interrupts and termination (the launcher stays to the end and passes termination
// on; a launcher killed outright takes its child but never its child's children), what
// the child inherits from the launcher's caller, and the detached uninstall start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/e2e_harness.h"

using namespace e2e;

namespace {

using Runner = HostTest;

const char* const kUninstallIni = "AddtlArgs_1=-jar\nAddtlArgs_2=uninstall.jar\n";

// A kit whose child reports its start in "ready" and, with traps, every interrupt or
// termination it receives in "trap".
struct WatchKit {
  explicit WatchKit(const HostTools& h, const std::string& iniLines = "") : kit(h) {
    kit.WriteChildIni(iniLines);
  }
  std::string File(const std::string& name) const { return kit.sandbox() + "/" + name; }
  // The path as the child, a program of the host, is given it.
  std::string ForChild(const std::string& name) const { return kit.host().HostPath(File(name)); }
  EnvList ChildEnv(bool trap, const EnvList& more = {}) const {
    EnvList env = {{"CHILD_QUIET", "1"}, {"CHILD_EXIT", "7"}, {"CHILD_READY", ForChild("ready")}};
    if (trap) env.push_back({"CHILD_TRAP", ForChild("trap")});
    env.insert(env.end(), more.begin(), more.end());
    return env;
  }
  Process* Start(const std::vector<std::string>& args, const EnvList& env, bool terminal = false) const {
    std::vector<std::string> all = kit.LogArgs();
    all.insert(all.end(), args.begin(), args.end());
    return kit.Start(all, env, terminal);
  }
  bool Ready() const { return WaitForFile(File("ready"), "", 60000); }
  // The process id of the child's parent, as the child saw it.
  std::string LauncherId() const {
    std::smatch m;
    const std::string text = ReadFile(File("ready"));
    return std::regex_search(text, m, std::regex("parent=([0-9]+)")) ? m[1].str() : "";
  }
  Outcome Log() const {
    Outcome o;
    kit.ReadLog(kit.logFile(), &o);
    return o;
  }
  Kit kit;
};

// What a terminal shows, as lines: cursor moves to the right become blanks, other
// control sequences and carriage returns are dropped.
std::vector<std::string> Screen(const std::string& raw) {
  std::string text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\x1b') {
      if (raw[i] != '\r') text += raw[i];
      continue;
    }
    std::size_t end = i + 1;
    if (end < raw.size() && raw[end] == '[') {
      ++end;
      while (end < raw.size() && !std::isalpha(static_cast<unsigned char>(raw[end]))) ++end;
      if (end < raw.size() && raw[end] == 'C')
        text += std::string(std::max(1, std::atoi(raw.c_str() + i + 2)), ' ');
    } else if (end < raw.size() && raw[end] == ']') {
      while (end < raw.size() && raw[end] != '\a') ++end;
    }
    i = end;
  }
  std::vector<std::string> lines = Lines(text);
  for (std::string& l : lines) l.erase(l.find_last_not_of(' ') + 1);
  return lines;
}

// Whether a line of the screen shows the text (a line may start with an echoed "^C").
bool Shows(const std::vector<std::string>& screen, const std::string& text) {
  return std::any_of(screen.begin(), screen.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

int Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

::testing::AssertionResult EndsWith(const std::vector<std::string>& entries,
                                    const std::vector<std::string>& last) {
  if (entries.size() >= last.size() && std::equal(last.begin(), last.end(), entries.end() - last.size())) {
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult r = ::testing::AssertionFailure();
  r << "the log does not end with those entries; it holds:\n";
  for (const std::string& e : entries) r << "    " << e << "\n";
  return r;
}

// Ends a Windows process under Wine the way Task Manager does (TerminateProcess); what
// taskkill said.
std::string TerminateUnderWine(const HostTools& h, const std::string& windowsPid) {
  Process kill({"/bin/bash", h.wineRun, "taskkill", "/f", "/pid", windowsPid}, "",
               {{"WINEPREFIX", h.winePrefix}});
  kill.Wait();
  return kill.out() + kill.err();
}

// ---- Interrupts: the child decides, the launcher stays to the end ----

TEST_F(Runner, TerminalInterruptIsTheChildsAndTheLauncherStaysToTheEnd) {
  struct Case {
    const char* name;
    bool plain;
    const char* keys;
    const char* received;  // what the child traps
    bool nativeOnly;
  } cases[] = {
      {"captured, Ctrl+C", false, "\x03", host_.wine ? "CTRL_C_EVENT" : "SIGINT", false},
      {"plain, Ctrl+C", true, "\x03", host_.wine ? "CTRL_C_EVENT" : "SIGINT", false},
      {"captured, Ctrl+\\", false, "\x1c", "SIGQUIT", true},
  };
  for (const Case& c : cases) {
    if (c.nativeOnly && host_.wine) continue;
    SCOPED_TRACE(c.name);
    WatchKit w(host_);
    std::unique_ptr<Process> p(
        w.Start(c.plain ? std::vector<std::string>{"-noconsole"} : std::vector<std::string>{},
                w.ChildEnv(true), true));
    ASSERT_TRUE(w.Ready()) << "the child did not start";
    p->Type(c.keys);
    EXPECT_EQ(p->Wait(), 7) << "the launcher ended with the child's status";
    EXPECT_EQ(ReadFile(w.File("trap")), std::string(c.received) + "\n") << "the child got it exactly once";

    const std::string trapped = std::string("trapped ") + c.received;
    const std::vector<std::string> screen = Screen(p->out());
    EXPECT_TRUE(Shows(screen, trapped) && Shows(screen, "cleaned up")) << p->out();
    Outcome o = w.Log();
    if (!c.plain) {
      EXPECT_EQ(o.raw, (std::vector<std::string>{trapped, "cleaned up"})) << "the child's last lines";
    }
    const std::string exitEntry = std::string("INFO: ExeProc::") +
                                  (c.plain ? "ExeandWait" : "ExeandDisplay") + "::GetExitCodeProcess=7";
    EXPECT_TRUE(EndsWith(o.entries, {exitEntry, "INFO: Launcher::main=7"}));
    const std::string seen = host_.wine ? std::string("INFO: ExeProc::ConsoleCtrlHandler=") + c.received
                                        : std::string("INFO: ExeProc::ForwardSignal::terminal=") + c.received;
    EXPECT_EQ(Count(o.entries, seen), 1) << "logged once, not passed on again";
  }
}

TEST_F(Runner, ChildEndedByTheInterruptGivesItsOwnStatus) {
  WatchKit w(host_);
  std::unique_ptr<Process> p(w.Start({}, w.ChildEnv(false, {{"CHILD_SLEEP_MS", "30000"}}), true));
  ASSERT_TRUE(w.Ready()) << "the child did not start";
  p->Type("\x03");
  // 128 + SIGINT natively. Windows' default handler ends the child with
  // STATUS_CONTROL_C_EXIT (0xC000013A); Wine's ends it with 0.
  EXPECT_EQ(p->Wait(), host_.wine ? 0 : 130);
  const std::string code = host_.wine ? "0" : "130";
  EXPECT_TRUE(EndsWith(w.Log().entries, {"INFO: ExeProc::ExeandDisplay::GetExitCodeProcess=" + code,
                                         "INFO: Launcher::main=" + code}));
}

TEST_F(Runner, CtrlBreakToTheLaunchersProcessGroup) {
  if (!host_.wine) GTEST_SKIP() << "a Windows console group";
  WatchKit w(host_);
  const std::string driver = std::filesystem::path(host_.child).parent_path().string() + "/win_driver.exe";
  Process p({"/bin/bash", host_.wineRun, driver, "break", w.ForChild("ready"),
             host_.HostPath(w.kit.launcher()), w.kit.LogArgs()[0], w.kit.LogArgs()[1]},
            w.kit.caller(), [&] {
              EnvList env = w.kit.BaseEnv();
              for (const auto& kv : w.ChildEnv(true, {{"CHILD_SLEEP_MS", "3000"}})) env.push_back(kv);
              return env;
            }());
  const int status = p.Wait();
  Outcome o = w.Log();
  if (p.out().find("GenerateConsoleCtrlEvent=OK") == std::string::npos) {
    // Headless Wine cannot deliver a console event to a group: the launcher was left
    // alone and its child, waiting in vain, ended on its own. The handler's answer to
    // CTRL_BREAK_EVENT is tested directly (ConsoleEvents unit tests).
    EXPECT_NE(p.out().find("GenerateConsoleCtrlEvent=ERROR"), std::string::npos) << p.out();
    std::printf("[ NOTE ] Wine cannot deliver CTRL_BREAK_EVENT to a process group: %s", p.out().c_str());
    EXPECT_EQ(ReadFile(w.File("trap")), "");
    EXPECT_EQ(status, 7);
    EXPECT_TRUE(EndsWith(o.entries,
                         {"INFO: ExeProc::ExeandDisplay::GetExitCodeProcess=7", "INFO: Launcher::main=7"}));
    return;
  }
  EXPECT_EQ(status, 7);
  EXPECT_EQ(ReadFile(w.File("trap")), "CTRL_BREAK_EVENT\n");
  EXPECT_EQ(Count(o.entries, "INFO: ExeProc::ConsoleCtrlHandler=CTRL_BREAK_EVENT"), 1);
  EXPECT_TRUE(
      EndsWith(o.entries, {"INFO: ExeProc::ExeandDisplay::GetExitCodeProcess=7", "INFO: Launcher::main=7"}));
}

// An interrupt that reaches the launcher before its child exists is the user's wish to
// stop. Natively it is sent before the launcher starts, held back by the caller's mask
// (pending signals survive exec), so that it is surely there before the child.
TEST_F(Runner, InterruptBeforeTheChildExistsStopsTheRun) {
  if (host_.wine) GTEST_SKIP() << "POSIX signals (Windows: the ConsoleEvents unit tests)";
  struct Case {
    const char* name;
    int want;
  } cases[] = {{"INT", 130}, {"QUIT", 131}, {"TERM", 143}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatchKit w(host_);
    std::vector<std::string> argv = {
        "/usr/bin/perl", "-MPOSIX", "-e",
        "sigprocmask(SIG_BLOCK, POSIX::SigSet->new(&{\"POSIX::SIG$ARGV[0]\"})) or die; kill($ARGV[0], $$); "
        "shift; exec {$ARGV[0]} @ARGV or die",
        c.name, w.kit.launcher()};
    for (const std::string& a : w.kit.LogArgs()) argv.push_back(a);
    EnvList env = w.kit.BaseEnv();
    for (const auto& kv : w.ChildEnv(false)) env.push_back(kv);
    Process p(argv, w.kit.caller(), env);
    EXPECT_EQ(p.Wait(), c.want) << p.err();
    EXPECT_FALSE(Exists(w.File("ready"))) << "the child was started";
    EXPECT_TRUE(EndsWith(w.Log().entries, {std::string("INFO: ExeProc::ForwardSignal::notstarted=SIG") + c.name,
                                           "INFO: ExeProc::ExeandDisplay::interrupted=" + std::to_string(c.want),
                                           "INFO: Launcher::main=" + std::to_string(c.want)}));
  }
}

// ---- Termination of the launcher (POSIX): passed on to the child ----

TEST_F(Runner, SignalToTheLauncherAloneIsPassedOnOnce) {
  if (host_.wine) GTEST_SKIP() << "POSIX signals";
  struct Case {
    int signal;
    const char* name;
    bool plain;
  } cases[] = {
      {SIGTERM, "SIGTERM", false}, {SIGHUP, "SIGHUP", false}, {SIGUSR1, "SIGUSR1", false},
      {SIGUSR2, "SIGUSR2", false}, {SIGINT, "SIGINT", false}, {SIGQUIT, "SIGQUIT", false},
      {SIGTERM, "SIGTERM", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.plain ? ", plain" : ", captured"));
    WatchKit w(host_);
    std::unique_ptr<Process> p(w.Start(
        c.plain ? std::vector<std::string>{"-noconsole"} : std::vector<std::string>{}, w.ChildEnv(true)));
    ASSERT_TRUE(w.Ready()) << "the child did not start";
    kill(p->pid(), c.signal);
    EXPECT_EQ(p->Wait(), 7) << "the launcher returned the child's status";
    EXPECT_EQ(ReadFile(w.File("trap")), std::string(c.name) + "\n");
    Outcome o = w.Log();
    EXPECT_EQ(Count(o.entries, std::string("INFO: ExeProc::ForwardSignal=") + c.name), 1);
    const std::string exitEntry = std::string("INFO: ExeProc::") +
                                  (c.plain ? "ExeandWait" : "ExeandDisplay") + "::GetExitCodeProcess=7";
    EXPECT_TRUE(EndsWith(o.entries, {exitEntry, "INFO: Launcher::main=7"}));
    if (!c.plain) {
      EXPECT_EQ(o.raw, (std::vector<std::string>{std::string("trapped ") + c.name, "cleaned up"}));
    }
  }
}

TEST_F(Runner, SignalTheCallerIgnoresStaysIgnored) {
  if (host_.wine) GTEST_SKIP() << "POSIX signals";
  WatchKit w(host_);
  std::vector<std::string> argv = {"/usr/bin/nohup", w.kit.launcher()};
  for (const std::string& a : w.kit.LogArgs()) argv.push_back(a);
  EnvList env = w.kit.BaseEnv();
  for (const auto& kv : w.ChildEnv(true, {{"CHILD_SLEEP_MS", "2000"}})) env.push_back(kv);
  Process p(argv, w.kit.caller(), env);  // nohup runs the launcher with SIGHUP ignored
  ASSERT_TRUE(w.Ready()) << "the child did not start";
  kill(p.pid(), SIGHUP);
  EXPECT_EQ(p.Wait(), 7) << "the child ran to its own end";
  EXPECT_EQ(ReadFile(w.File("trap")), "") << "passed on although the caller had it ignored";
  EXPECT_FALSE(HasScope(w.Log().entries, "INFO: ExeProc::ForwardSignal"));
}

// What the launcher's caller set (env --ignore-signal, as nohup or a CI runner does)
// reaches the child as the caller set it; what the launcher set for itself does not.
TEST_F(Runner, ChildGetsTheCallersSignalDispositionsAndMask) {
  if (host_.wine) GTEST_SKIP() << "POSIX signals";
  for (bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain" : "captured");
    WatchKit w(host_);
    // SIGCHLD ignored as well: the kernel would reap the child and the wait would fail.
    std::vector<std::string> argv = {"/usr/bin/env", "--ignore-signal=HUP,INT,PIPE,CHLD", "--block-signal=USR2",
                                     w.kit.launcher()};
    for (const std::string& a : w.kit.LogArgs()) argv.push_back(a);
    if (plain) argv.push_back("-noconsole");
    EnvList env = w.kit.BaseEnv();
    for (const auto& kv : w.ChildEnv(false, {{"CHILD_STATE", w.ForChild("state")}})) env.push_back(kv);
    Process p(argv, w.kit.caller(), env);
    EXPECT_EQ(p.Wait(), 7) << "the child's status";
    const std::string state = ReadFile(w.File("state"));
    EXPECT_NE(state.find("ignored=1 2 13 17 \n"), std::string::npos) << state;
    EXPECT_NE(state.find("blocked=12 \n"), std::string::npos) << state;
    EXPECT_TRUE(EndsWith(w.Log().entries, {std::string("INFO: ExeProc::") +
                                               (plain ? "ExeandWait" : "ExeandDisplay") + "::GetExitCodeProcess=7",
                                           "INFO: Launcher::main=7"}));
  }
}

// Under a file-size limit the log's writes fail instead of ending the launcher with
// SIGXFSZ; the child runs to its end with the caller's default disposition.
TEST_F(Runner, FileSizeLimitEndsNeitherTheLauncherNorTheChild) {
  if (host_.wine) GTEST_SKIP() << "POSIX signals";
  WatchKit w(host_);
  std::vector<std::string> argv = {"/bin/sh", "-c", "ulimit -f 1 && exec \"$0\" \"$@\"", w.kit.launcher()};
  for (const std::string& a : w.kit.LogArgs()) argv.push_back(a);
  EnvList env = w.kit.BaseEnv();
  for (const auto& kv : w.ChildEnv(false, {{"CHILD_STATE", w.ForChild("state")}, {"CHILD_BYTES", "4096"}})) {
    env.push_back(kv);
  }
  Process p(argv, w.kit.caller(), env);
  EXPECT_EQ(p.Wait(), 7) << "153: ended by SIGXFSZ";
  EXPECT_EQ(p.out().size(), 4096u) << "the console copy goes on";
  const std::string state = ReadFile(w.File("state"));
  EXPECT_NE(state.find("ignored=\n"), std::string::npos) << state;
}

// ---- A launcher killed outright ----

TEST_F(Runner, LauncherKilledOutrightTakesItsChildButNotTheChildsChildren) {
  for (bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain" : "captured");
    WatchKit w(host_);
    // Natively the child traps the SIGTERM it is sent; under Wine TerminateProcess gives
    // no notice, so the child shows it lived on only by a file it makes after 4 s.
    EnvList env = w.ChildEnv(
        !host_.wine, {{"CHILD_BACKGROUND", "1500"}, {"CHILD_BACKGROUND_TOUCH", w.ForChild("background")}});
    if (host_.wine) {
      env.push_back({"CHILD_SLEEP_MS", "4000"});
      env.push_back({"CHILD_TOUCH", w.ForChild("alive")});
    }
    std::unique_ptr<Process> p(
        w.Start(plain ? std::vector<std::string>{"-noconsole"} : std::vector<std::string>{}, env));
    ASSERT_TRUE(w.Ready()) << "the child did not start";
    if (host_.wine) {
      const std::string said = TerminateUnderWine(host_, w.LauncherId());
      EXPECT_NE(said.find("terminated"), std::string::npos) << said;
    } else {
      kill(p->pid(), SIGKILL);
    }
    p->Wait();
    if (host_.wine) {
      EXPECT_FALSE(WaitForFile(w.File("alive"), "", 6000)) << "the child ran on";
    } else {
      EXPECT_TRUE(WaitForFile(w.File("trap"), "SIGTERM", 10000)) << "the child was not told";
    }
    EXPECT_TRUE(WaitForFile(w.File("background"), "", 15000)) << "the child's own child was ended too";
    EXPECT_FALSE(HasScope(w.Log().entries, "WARNING: ExeProc::AssignProcessToJobObject"));
  }
}

// A child's background child (started the way Java's ProcessBuilder starts one) neither
// holds the output of the launcher's caller nor ends with a launcher that ends normally.
TEST_F(Runner, ChildsBackgroundChildNeitherHoldsTheCallerNorEndsWithTheLauncher) {
  WatchKit w(host_);
  std::unique_ptr<Process> p(
      w.Start({}, w.ChildEnv(false, {{"CHILD_EXIT", "0"},
                                     {"CHILD_BACKGROUND", "5000"},
                                     {"CHILD_BACKGROUND_TOUCH", w.ForChild("background")}})));
  EXPECT_EQ(p->Wait(), 0);
  EXPECT_TRUE(p->OutputEndsWithin(1500))
      << "the caller waits for the launcher's output while a grandchild lives";
  EXPECT_FALSE(Exists(w.File("background"))) << "the grandchild ended too soon for the test to tell";
  EXPECT_TRUE(WaitForFile(w.File("background"), "", 15000)) << "the grandchild was ended with the launcher";
}

// ---- A grandchild that holds the captured output ----

// Whether the process has ended (a zombie not yet reaped counts as ended).
bool HasEnded(const std::string& pid) {
  const std::string stat = ReadFile("/proc/" + pid + "/stat");
  const std::size_t close = stat.rfind(')');
  return stat.empty() || (close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0);
}

// The launcher ends soon after its child although a grandchild holds the output: what
// came within the short time after the child is copied, then the run ends with the
// child's status. A termination that comes in that time is passed to nobody, ends the
// wait at once and ends the run as that signal ends a program (128 + N).
TEST_F(Runner, GrandchildHoldingTheOutputKeepsTheLauncherOnlyBriefly) {
  for (bool terminate : {false, true}) {
    if (terminate && host_.wine) continue;  // POSIX signals
    SCOPED_TRACE(terminate ? "SIGTERM after the child's end" : "left to the end");
    WatchKit w(host_);
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<Process> p(w.Start(
        {}, w.ChildEnv(false, {{"CHILD_WRITE", "ochild\\n"},
                               {"CHILD_GRANDCHILD", terminate ? "0" : "100"},
                               {"CHILD_GRANDCHILD_HOLD", "60000"}})));
    if (terminate) {
      ASSERT_TRUE(w.Ready());
      const std::string pid = ReadFile(w.File("ready")).substr(4, ReadFile(w.File("ready")).find('\n') - 4);
      for (int i = 0; i < 600 && !HasEnded(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ASSERT_TRUE(HasEnded(pid));
      kill(p->pid(), SIGTERM);
    }
    EXPECT_EQ(p->Wait(), terminate ? 143 : 7);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(40)) << "the launcher waited for the grandchild";
    Outcome o = w.Log();
    if (!terminate) EXPECT_EQ(o.raw, (std::vector<std::string>{"child", "grandchild"}));
    std::vector<std::string> last = {"INFO: ExeProc::ReadFromPipe=Another process still holds the child's output",
                                     "INFO: ExeProc::ExeandDisplay::GetExitCodeProcess=7"};
    if (terminate) {
      last.push_back("INFO: ExeProc::ExeandDisplay::interrupted=143");
      EXPECT_EQ(Count(o.entries, "INFO: ExeProc::ForwardSignal::ended=SIGTERM"), 1);
    }
    last.push_back(std::string("INFO: Launcher::main=") + (terminate ? "143" : "7"));
    if (terminate && !EndsWith(o.entries, last)) {
      // On a loaded machine the signal can come only once the short wait is over: then it
      // ends the run just the same, after the wait's entry.
      last.insert(last.begin() + 1, "INFO: ExeProc::ForwardSignal::ended=SIGTERM");
    }
    EXPECT_TRUE(EndsWith(o.entries, last));
    EXPECT_FALSE(HasScope(o.entries, "INFO: ExeProc::ForwardSignal")) << "passed on to the ended child";
  }
}

// ---- The detached uninstall start ----

TEST_F(Runner, UninstallThatCannotStartEndsWithMinus1) {
  Kit kit(host_);
  kit.WriteIni("[" + host_.platform + "]\nlaunchercmd=" + host_.IniPath(kit.dir() + "/child/" + host_.Exe("no_such_program")) +
               "\n" + kUninstallIni);
  Outcome o = kit.Run(kit.LogArgs());
  EXPECT_EQ(o.status, 255) << "-1 as the low eight bits";
  EXPECT_TRUE(HasScope(o.entries, "INFO: Launcher::Run::start::Run as uninstall"));
  ASSERT_GE(o.entries.size(), 2u);
  EXPECT_EQ(o.entries[o.entries.size() - 2].rfind("ERROR: ExeProc::ThreadProc::CreateProcess=2 (", 0), 0u)
      << "the system's code and its words";
  EXPECT_EQ(o.entries.back(), "INFO: Launcher::main=-1");
}

TEST_F(Runner, UninstallChildOutlivesAKilledLauncher) {
  if (host_.wine) GTEST_SKIP() << "under Wine: UninstallChildLeavesTheCallersJob";
  WatchKit w(host_, kUninstallIni);
  std::unique_ptr<Process> p(
      w.Start({}, w.ChildEnv(false, {{"CHILD_SLEEP_MS", "1500"}, {"CHILD_TOUCH", w.ForChild("done")}})));
  ASSERT_TRUE(w.Ready());
  kill(p->pid(), SIGKILL);  // if it has not ended already
  p->Wait();
  EXPECT_TRUE(WaitForFile(w.File("done"), "", 15000)) << "the uninstall child was ended with the launcher";
}

// A caller that reads the launcher's output through a pipe (`| cat`, `| head -n1`) is
// released when the launcher ends; the uninstall child holds none of its streams.
TEST_F(Runner, UninstallChildHoldsNoneOfTheCallersStreams) {
  if (host_.wine) GTEST_SKIP() << "under Wine: UninstallChildLeavesTheLaunchersConsole";
  WatchKit w(host_, kUninstallIni);
  std::unique_ptr<Process> p(w.Start({}, w.ChildEnv(false, {{"CHILD_SLEEP_MS", "3000"},
                                                           {"CHILD_STATE", w.ForChild("state")},
                                                           {"CHILD_TOUCH", w.ForChild("done")}})));
  EXPECT_EQ(p->Wait(), 0);
  EXPECT_TRUE(p->OutputEndsWithin(1500)) << "the caller waits for the uninstall child";
  EXPECT_FALSE(Exists(w.File("done"))) << "the child ended too soon for the test to tell";
  EXPECT_TRUE(WaitForFile(w.File("done"), "", 15000)) << "the uninstall child did not run to its end";
  const std::string state = ReadFile(w.File("state"));
  EXPECT_NE(state.find("stdin=/dev/null\nstdout=/dev/null\n"), std::string::npos) << state;
}

TEST_F(Runner, UninstallChildLeavesTheCallersJobWhereTheJobAllowsIt) {
  if (!host_.wine) GTEST_SKIP() << "Windows jobs";
  const std::string driver = std::filesystem::path(host_.child).parent_path().string() + "/win_driver.exe";
  for (bool breakaway : {true, false}) {
    SCOPED_TRACE(breakaway ? "job allows leaving it" : "job forbids leaving it");
    WatchKit w(host_, kUninstallIni);
    std::vector<std::string> argv = {"/bin/bash",
                                     host_.wineRun,
                                     driver,
                                     "job",
                                     breakaway ? "breakaway" : "nobreakaway",
                                     host_.HostPath(w.kit.launcher())};
    for (const std::string& a : w.kit.LogArgs()) argv.push_back(a);
    EnvList env = w.kit.BaseEnv();
    for (const auto& kv :
         w.ChildEnv(false, {{"CHILD_SLEEP_MS", "2000"}, {"CHILD_TOUCH", w.ForChild("done")}})) {
      env.push_back(kv);
    }
    Process p(argv, w.kit.caller(), env);
    EXPECT_EQ(p.Wait(), 0) << p.err();  // the job is closed once the launcher has ended
    Outcome o = w.Log();
    const std::string fallback = "INFO: ExeProc::ThreadProc::CreateProcess::CREATE_BREAKAWAY_FROM_JOB=5";
    if (breakaway) {
      EXPECT_TRUE(WaitForFile(w.File("done"), "", 15000))
          << "the uninstall child was ended with the caller's job";
      EXPECT_FALSE(Has(o.entries, fallback));
    } else {
      // Still started, inside the caller's job (which ends it with the launcher's caller).
      EXPECT_TRUE(Has(o.entries, fallback));
    }
    EXPECT_FALSE(HasScope(o.entries, "ERROR: ExeProc::ThreadProc::CreateProcess"));
    EXPECT_EQ(o.entries.back(), "INFO: Launcher::main=0");
  }
}

TEST_F(Runner, UninstallChildLeavesTheLaunchersConsole) {
  if (!host_.wine) GTEST_SKIP() << "a Windows console (POSIX: a session of its own, ExeProcPosix unit tests)";
  for (bool uninstall : {false, true}) {
    SCOPED_TRACE(uninstall ? "uninstall start" : "captured run, for comparison");
    WatchKit w(host_, uninstall ? kUninstallIni : "");
    std::unique_ptr<Process> p(w.Start({}, w.ChildEnv(false, {{"CHILD_STATE", w.ForChild("state")}}), true));
    p->Wait();
    ASSERT_TRUE(WaitForFile(w.File("state"), "console=", 15000));
    EXPECT_NE(ReadFile(w.File("state")).find(uninstall ? "console=no\n" : "console=yes\n"), std::string::npos)
        << ReadFile(w.File("state"));
  }
}

// The uninstall child works in a fresh folder of the launcher's own under the temporary
// folder, never in the temporary folder itself, where anyone may have put an uninstall.jar
// or libraries for a relative name to find.
TEST_F(Runner, UninstallChildWorksInAFreshFolderOfItsOwn) {
  WatchKit w(host_, kUninstallIni);
  const std::string temp = w.kit.MakeDir("temp");
  testing_support::WriteFile(temp + "/uninstall.jar", "planted");
  std::unique_ptr<Process> p(w.Start({"-templocation", host_.HostPath(temp)},
                                     w.ChildEnv(false, {{"CHILD_STATE", w.ForChild("state")}})));
  EXPECT_EQ(p->Wait(), 0);
  ASSERT_TRUE(WaitForFile(w.File("state"), "cwd=", 30000));
  std::smatch m;
  const std::string state = ReadFile(w.File("state"));
  ASSERT_TRUE(std::regex_search(state, m, std::regex("cwd=([^\r\n]*)"))) << state;
  const std::string cwd = m[1].str();
  const std::string prefix = host_.HostPath(temp) + (host_.wine ? "\\" : "/") + "setup_console_uninstall_";
  EXPECT_EQ(cwd.rfind(prefix, 0), 0u) << cwd;
  // 64 random bits: more names than anyone can make in the temporary folder beforehand.
  EXPECT_TRUE(std::regex_match(cwd.substr(std::min(cwd.size(), prefix.size())), std::regex("[0-9a-f]{16}"))) << cwd;
  std::vector<std::string> inside = ListDir(temp);
  inside.erase(std::remove(inside.begin(), inside.end(), "uninstall.jar"), inside.end());
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_TRUE(ListDir(temp + "/" + inside[0]).empty()) << "a new, empty folder";
  if (!host_.wine) {
    struct stat st;
    ASSERT_EQ(stat((temp + "/" + inside[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "for the account alone";
  }
  Outcome o = w.Log();
  EXPECT_TRUE(HasScope(o.entries, "INFO: Launcher::Run::start::uninstalldir"));
}

}  // namespace
