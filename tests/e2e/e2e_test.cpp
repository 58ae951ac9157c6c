// End-to-end tests: the built launcher, copied into a kit folder as setup_console beside
// setup.ini, started as a user starts it, with a child that reports its arguments and
// working directory. "--host=native" runs the native launcher; "--host=wine" runs the
// Windows launcher under wine64 and holds every outcome to the native one as well
// (kit paths, separators, line ends and time lines normalised).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "tests/e2e/e2e_harness.h"

using namespace e2e;

namespace {

// A reference, not a copy: what main assigns through it changes the object TheHost() returns, so
// the choice must be made before the tests run.
HostTools& gHost = TheHost();
// The log file as it reads after normalisation. It serves as expected text and is not a path that
// can be opened; kit.logFile() gives the real one.
const char* const kLog = "<SANDBOX>/logs/run.log";

// The child's report for the arguments after the two log arguments every run passes.
std::vector<std::string> ChildReport(const std::vector<std::string>& args, const std::string& cwd) {
  // Numbering starts at 3 because the two log arguments take places 1 and 2. ChildReport({"app"},
  // "<KIT>") gives arg[1]=-applogloc, arg[2]=<SANDBOX>/logs/run.log, arg[3]=app, cwd=<KIT>. A run
  // without LogArgs(), or with arguments from the properties file, needs its own list.
  std::vector<std::string> out = {"arg[1]=-applogloc", std::string("arg[2]=") + kLog};
  for (std::size_t i = 0; i < args.size(); ++i) out.push_back("arg[" + std::to_string(i + 3) + "]=" + args[i]);
  out.push_back("cwd=" + cwd);
  return out;
}

::testing::AssertionResult InOrder(const std::vector<std::string>& have, const std::vector<std::string>& want) {
  // Other lines may stand between the wanted ones, so a match does not prove that the last wanted
  // line ends the log. Tests that need this check entries.back() as well.
  std::string missing;
  if (ContainsInOrder(have, want, &missing)) return ::testing::AssertionSuccess();
  ::testing::AssertionResult r = ::testing::AssertionFailure();
  // The whole list is printed with the missing line, since the run's sandbox is no longer at hand
  // when the failure is read.
  r << "missing (in this order): " << missing << "\n  have:\n";
  for (const std::string& h : have) r << "    " << h << "\n";
  return r;
}

class E2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here keeps the test body from running. The text must keep its "E2E-SKIP" marker,
    // which the registration looks for to tell a host that is not built from a test that passed.
    std::string missing = Missing(gHost);
    if (!missing.empty()) GTEST_SKIP() << "E2E-SKIP: " << gHost.name << " host not built (" << missing << ")";
  }

  // Runs the scenario on the chosen host; under Wine runs it natively too and requires
  // the same outcome.
  Outcome OnBothHosts(const std::function<Outcome(const HostTools&)>& scenario) {
    // The scenario may run twice, so it must build its own Kit and take paths and names from the
    // HostTools it is given, not from gHost. Expectations written inside it are checked on each
    // host it runs on; those written after the call see the chosen host's outcome.
    Outcome o = scenario(gHost);
    if (gHost.wine) {
      // Static, so the native programs are looked up once for the whole test program.
      static const HostTools native = NativeTools();
      // A failure rather than a skip: under Wine the comparison is part of the test, and a skip
      // would let it drop out unnoticed.
      if (!Missing(native).empty()) {
        ADD_FAILURE() << "the native launcher is missing: " << Missing(native);
        return o;
      }
      // Set before the second run, so that a failure inside the scenario also tells which of the
      // two runs it came from.
      SCOPED_TRACE("the same kit run natively");
      Outcome n = scenario(native);
      // Values that differ by host, such as the platform name, are evened out on both sides first;
      // what remains must be equal field by field, the watched files included.
      EXPECT_EQ(ComparableAcrossHosts(o), ComparableAcrossHosts(n))
          << "first: the Windows launcher under Wine, second: the native launcher";
    }
    return o;
  }
};

// ---- Early exit ----

TEST_F(E2E, MissingPropertiesFileEndsWithMinus100AndNoHeader) {
  Outcome o = OnBothHosts([](const HostTools& h) {
    Kit kit(h);  // no setup.ini
    return kit.Run(kit.LogArgs());
  });
  // 256 - 100 = 156. The log holds the full number, so the entries below are compared with -100.
  EXPECT_EQ(o.status, 156) << "-100 as the low eight bits";
  EXPECT_FALSE(o.header);
  EXPECT_TRUE(o.out.empty());
  EXPECT_TRUE(InOrder(o.entries, {"INFO: MessageDisplay=This file is missing: <KIT>/setup.ini",
                                  "INFO: Launcher::main=-100"}));
  EXPECT_EQ(o.entries.back(), "INFO: Launcher::main=-100");
  // The launcher must give up before it logs which properties file it reads, so this step's entry
  // would mean that the run went on too far.
  EXPECT_FALSE(HasScope(o.entries, "INFO: Launcher::Run::start::inifile"));
}

// ---- The child's status ----

TEST_F(E2E, ChildExitCodeBecomesTheStatusAndEveryStepIsLogged) {
  // 200 lies above 127: it must come through as 200 both in the status and in the log, not as the
  // negative number a signed byte would make of it (-56).
  for (const char* code : {"0", "3", "200"}) {
    SCOPED_TRACE(std::string("CHILD_EXIT=") + code);
    Outcome o = OnBothHosts([&](const HostTools& h) {
      Kit kit(h);
      kit.WriteChildIni();
      Outcome r = kit.Run(Concat(kit.LogArgs(), {"first", "two words"}), {{"CHILD_EXIT", code}});
      // These two values are looked up in the log as written, not in the normalised outcome, so
      // they are compared with host paths: Z:\... under Wine.
      std::string log = ReadFile(kit.logFile());
      EXPECT_NE(log.find("path= " + h.HostPath(kit.sandbox() + "/logs")), std::string::npos) << log;
      EXPECT_NE(log.find("logfile= " + h.HostPath(kit.logFile())), std::string::npos) << log;
      return r;
    });
    EXPECT_EQ(o.status, std::atoi(code));
    EXPECT_TRUE(o.header);
    std::vector<std::string> report = ChildReport({"first", "two words"}, "<KIT>");
    // The child's output is captured and passed on, so the same report must turn up twice: on the
    // launcher's own output and among the log lines that are not entries.
    EXPECT_EQ(o.out, report) << "the child's output on the launcher's console";
    EXPECT_EQ(o.raw, report) << "the child's output in the log";
    // The launcher's quoting rule shows here: the program is quoted, an argument is quoted when it
    // holds a space, and a space follows each argument, the last one too. The closing space is
    // part of the expected text.
    const std::string childCmd = std::string("\"<CHILD>\" -applogloc ") + kLog + " first \"two words\" ";
    EXPECT_TRUE(InOrder(o.entries, {
        std::string("INFO: LRun::start::param=-applogloc ") + kLog + " first \"two words\" ",
        "INFO: Launcher::Run::start::inifile=<KIT>/setup.ini",
        "INFO: Launcher::Run::start::platform=" + gHost.platform,
        "INFO: Launcher::Run::start::startdir(launchhome)=<KIT>",
        "INFO: Launcher::Run::start::launchercmd=<CHILD>",
        "INFO: Launcher::Run::start::Run with stdout=" + childCmd,
        "INFO: ExeProc::ReadFromPipe=Standard output",
        std::string("INFO: ExeProc::ExeandDisplay::GetExitCodeProcess=") + code,
    }));
    EXPECT_EQ(o.entries.back(), std::string("INFO: Launcher::main=") + code);
    // Comparing with the platform test checks both directions: the entry must be there for wx6 and
    // must be absent for another platform.
    EXPECT_EQ(HasScope(o.entries, "INFO: EnvCalls::isWow64"), gHost.platform == "wx6")
        << "the WOW64 entry comes with wx6 alone";
  }
}

TEST_F(E2E, ChildThatCannotBeStartedGivesMinus1) {
  Outcome o = OnBothHosts([](const HostTools& h) {
    Kit kit(h);
    // Written by hand because WriteChildIni would name the child that does exist. The section must
    // be the host's platform, or the launcher would not find the command.
    kit.WriteIni("[" + h.platform + "]\nlaunchercmd=" + h.IniPath(kit.dir() + "/child/" + h.Exe("no_such_program")) +
                 "\n");
    return kit.Run(kit.LogArgs());
  });
  EXPECT_EQ(o.status, 255) << "-1 as the low eight bits";
  EXPECT_TRUE(o.out.empty());
  // The -1 must come from the failed start, not from an earlier exit, and this entry tells the two
  // apart.
  EXPECT_TRUE(HasScope(o.entries, "ERROR: ExeProc::ExeandDisplay"));
  EXPECT_EQ(o.entries.back(), "INFO: Launcher::main=-1");
}

// ---- Working directory ----

TEST_F(E2E, StartDirAbsentEmptyOrSetChoosesTheChildsDirectory) {
  // An absent startdir means the kit folder, an empty one means the folder the launcher was
  // started from. An empty value in the platform section counts as set, so the one in [default] is
  // not used, and the command line goes before both.
  struct Case {
    const char* name;
    std::string ini;  // lines after launchercmd; ELSEWHERE stands for a folder's path
    std::vector<std::string> args;
    std::string cwd, entry;
  } cases[] = {
      {"absent", "", {}, "<KIT>", "INFO: Launcher::Run::start::startdir(launchhome)=<KIT>"},
      {"present and empty", "startdir=\n", {}, "<SANDBOX>/caller",
       "INFO: Launcher::Run::start::startdir(workingdir)=<SANDBOX>/caller"},
      {"empty, not taken from default", "startdir=\n[default]\nstartdir=ELSEWHERE\n", {}, "<SANDBOX>/caller",
       "INFO: Launcher::Run::start::startdir(workingdir)=<SANDBOX>/caller"},
      {"set", "startdir=ELSEWHERE\n", {}, "<SANDBOX>/elsewhere",
       "INFO: Launcher::Run::start::startdir=<SANDBOX>/elsewhere"},
      {"set in default", "[default]\nstartdir=ELSEWHERE\n", {}, "<SANDBOX>/elsewhere",
       "INFO: Launcher::Run::start::startdir=<SANDBOX>/elsewhere"},
      {"overridden on the command line", "startdir=\n", {"-startdir", "ELSEWHERE", "app"}, "<SANDBOX>/elsewhere",
       "INFO: Launcher::Run::start::startdir=<SANDBOX>/elsewhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = OnBothHosts([&](const HostTools& h) {
      Kit kit(h);
      std::string elsewhere = kit.MakeDir("elsewhere");
      std::string ini = c.ini;
      // ELSEWHERE has 9 letters. The search starts again from the front after each replacement and
      // comes to an end because the real folder is named in lower case, so the text put in does
      // not match again.
      for (std::size_t at = ini.find("ELSEWHERE"); at != std::string::npos; at = ini.find("ELSEWHERE")) {
        ini.replace(at, 9, h.IniPath(elsewhere));
      }
      kit.WriteChildIni(ini);
      std::vector<std::string> args = kit.LogArgs();
      // The same folder is written in two ways: with forward slashes in the properties file above,
      // and as the host's own path here, as a user would type it.
      for (std::string a : c.args) args.push_back(a == "ELSEWHERE" ? h.HostPath(elsewhere) : a);
      return kit.Run(args);
    });
    EXPECT_EQ(o.status, 0);
    ASSERT_FALSE(o.out.empty());
    // The working directory is the last line of the child's report, after its arguments.
    EXPECT_EQ(o.out.back(), "cwd=" + c.cwd);
    EXPECT_TRUE(InOrder(o.entries, {c.entry}));
    // The one case with arguments is the override: -startdir and its value must both be gone,
    // which leaves "app" as arg[3].
    if (!c.args.empty()) {
      EXPECT_EQ(o.out, ChildReport({"app"}, c.cwd)) << "the override is cut";
    }
  }
}

// ---- Options: cut, left and passed on ----

TEST_F(E2E, LauncherOptionsAreCutAndTheRestReachesTheChild) {
  // Options are matched whole: -wait is cut but -waitforever is passed on. Where an option takes a
  // value, the value goes with it, as with -jrehome. A repeated option is cut once, so the second
  // -console reaches the child. -datalocation is used by the launcher and still passed on.
  struct Case {
    std::vector<std::string> args;  // DIR stands for a sandbox folder
    std::vector<std::string> child;
  } cases[] = {
      {{"-console", "app1"}, {"app1"}},
      {{"-wait", "app1"}, {"app1"}},
      {{"-waitforever"}, {"-waitforever"}},
      {{"-nomessage", "-autorun", "app1"}, {"app1"}},
      {{"-jrehome", "DIR", "app1"}, {"app1"}},
      {{"-templocation", "DIR", "app1"}, {"app1"}},
      {{"-unknown", "x y", "-quiet", "-log", "f", "-startuplocation", "s"},
       {"-unknown", "x y", "-quiet", "-log", "f", "-startuplocation", "s"}},
      {{"-javaoptions", "-Dx=1", "app1"}, {"-javaoptions", "-Dx=1", "app1"}},
      {{"-datalocation", "DIR", "app1"}, {"-datalocation", "<SANDBOX>/dir", "app1"}},
      {{"-Classpath", "x.jar"}, {"-Classpath", "x.jar"}},
      {{"app1", "-console", "-console"}, {"app1", "-console"}},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    Outcome o = OnBothHosts([&](const HostTools& h) {
      Kit kit(h);
      kit.WriteChildIni();
      // Named but not made with MakeDir, so that finding it after the -templocation run proves
      // that the launcher created it.
      std::string dir = kit.sandbox() + "/dir";
      std::vector<std::string> args = kit.LogArgs();
      for (const std::string& a : c.args) args.push_back(a == "DIR" ? h.HostPath(dir) : a);
      Outcome r = kit.Run(args);
      if (c.args[0] == "-templocation") {
        EXPECT_TRUE(Exists(dir)) << "the temporary folder is created";
      }
      return r;
    });
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, ChildReport(c.child, "<KIT>"));
    // Being passed on does not mean being ignored: the launcher must also have taken the folder
    // for its own use.
    if (c.args[0] == "-datalocation") {
      EXPECT_TRUE(InOrder(o.entries, {"INFO: LRun::start::USERHOME=<SANDBOX>/dir"}));
    }
  }
}

// Without capture the launcher still waits for the child and returns its status, but through
// ExeandWait, so the log shows the exit code under another scope and holds no child output.
TEST_F(E2E, NoConsoleRunsThePlainWayWithoutCapture) {
  Outcome o = OnBothHosts([](const HostTools& h) {
    Kit kit(h);
    kit.WriteChildIni();
    // With no output to look at, a file the child creates is the evidence that it ran.
    std::string touched = kit.sandbox() + "/touched";
    Outcome r = kit.Run(Concat(kit.LogArgs(), {"-NoConsole", "app1"}),
                        {{"CHILD_EXIT", "4"}, {"CHILD_TOUCH", touched}, {"CHILD_QUIET", "1"}});
    EXPECT_TRUE(Exists(touched)) << "the child ran";
    return r;
  });
  EXPECT_EQ(o.status, 4);
  EXPECT_TRUE(o.raw.empty()) << "nothing of the child in the log";
  EXPECT_TRUE(HasScope(o.entries, "INFO: Launcher::Run::start::Run as without stdout"));
  EXPECT_TRUE(InOrder(o.entries, {"INFO: ExeProc::ExeandWait::GetExitCodeProcess=4", "INFO: Launcher::main=4"}));
  EXPECT_FALSE(HasScope(o.entries, "INFO: ExeProc::ReadFromPipe"));
}

// ---- Run exclusion ----

TEST_F(E2E, ConflictWithARunningProductEndsWith183AndItsMutexGoesWithItsChild) {
  // The expectations stand inside the scenario because they concern three runs, of which just the
  // refused one is returned for the comparison between hosts.
  OnBothHosts([](const HostTools& h) {
    // Two kits share the launchers' exclusion namespace: "alpha" holds its own mutex
    // while its child runs; "beta" must not run beside it.
    // The identities are this test program's own: launchers of other test programs
    // running at the same time share the account's lock folder.
    const std::string own = std::to_string(getpid());
    Kit alpha(h, "alpha");
    // Written "Alpha" here and "alpha" in beta's list, so the conflict is found only if the
    // identities are compared without regard to case.
    alpha.WriteChildIni("id=Alpha" + own + "\n");
    Kit beta(h, "beta");
    // With process number 77 the list reads gamma77,,alpha77. The product that is not running and
    // the empty item must both be passed over before the match. The display names stand in
    // [default], which shows that they are found there when the platform section has none.
    beta.WriteChildIni("id=beta" + own + "\nnorunwith=gamma" + own + ",,alpha" + own +
                       "\n[default]\nnorunwith_display_alpha" + own + "=Alpha Wizard\nnorunwith_display_beta" + own +
                       "=Beta Tool\n");
    std::string work = beta.MakeDir("work");
    std::string scratch = beta.MakeDir("work/scratch");

    // Start hands over a Process the caller must delete, hence the unique_ptr. The five seconds
    // have to cover beta's whole refused run.
    std::unique_ptr<Process> first(alpha.Start(alpha.LogArgs(), {{"CHILD_SLEEP_MS", "5000"}}));
    // "cwd=" ends the child's report, so once it is in the log the child is running and alpha
    // holds its mutex. Starting beta earlier would make the result a matter of timing.
    EXPECT_TRUE(WaitForFile(alpha.logFile(), "cwd=", 30000)) << "alpha's child did not start";
    // -cleandir is given so that a refused run that still went on to the clean-up step would leave
    // a script in the watched folder.
    Outcome blocked = beta.Run(Concat(beta.LogArgs(), {"-cleandir", h.HostPath(scratch)}), {}, {work});
    // If alpha's child had already ended, the outcome of beta would say nothing about the
    // conflict; this check tells such a slow run from a real error.
    EXPECT_TRUE(first->Running()) << "alpha's child ended before beta was checked";
    Outcome ended = alpha.Collect(*first);
    EXPECT_EQ(ended.status, 0);
    // Three lines are the two log arguments and the working directory.
    EXPECT_EQ(ended.raw.size(), 3u) << "alpha's child ran to its end after beta had been refused";

    EXPECT_EQ(blocked.status, 183);
    EXPECT_TRUE(blocked.out.empty()) << "no child started";
    EXPECT_TRUE(blocked.raw.empty());
    EXPECT_TRUE(InOrder(blocked.entries,
                        {"WARNING: MutexObj::IsRunning=The Beta Tool cannot be invoked while the Alpha Wizard is running.",
                         "INFO: Launcher::main=183"}));
    EXPECT_EQ(blocked.entries.back(), "INFO: Launcher::main=183");
    EXPECT_FALSE(HasScope(blocked.entries, "INFO: Launcher::Run::start::launchercmd"));
    EXPECT_FALSE(HasScope(blocked.entries, "INFO: Launcher::Run::start::cleanup"));
    EXPECT_EQ(blocked.files, std::vector<std::string>{"<SANDBOX>/work/scratch"}) << "no clean-up script";

    // Once alpha's child has ended, alpha no longer holds its mutex.
    std::remove(beta.logFile().c_str());
    // The same kit and log file are used again. The old log is removed first, or the warning of
    // the refused run would still be found below.
    Outcome later = beta.Run(Concat(beta.LogArgs(), {"-nocleanup"}));
    EXPECT_EQ(later.status, 0);
    EXPECT_FALSE(HasScope(later.entries, "WARNING: MutexObj::IsRunning"));
    EXPECT_EQ(later.out, ChildReport({}, "<KIT>"));
    return blocked;
  });
}

// ---- Uninstall ----

TEST_F(E2E, UninstallRunReturnsWhileTheChildRunsOnAndWritesNoScript) {
  OnBothHosts([](const HostTools& h) {
    Kit kit(h);
    // The mixed-case jar name must still be taken for an uninstaller. Apart from these two lines
    // the kit is an ordinary one.
    kit.WriteChildIni("AddtlArgs_1=-jar\nAddtlArgs_2=tools/Uninstall.JAR\n");
    std::string work = kit.MakeDir("work");
    std::string scratch = kit.MakeDir("work/scratch");
    std::string done = kit.sandbox() + "/uninstalled";
    auto started = std::chrono::steady_clock::now();
    // The exit code 5 differs from the launcher's expected 0, so a launcher that waited for the
    // child after all would show it in its status.
    Outcome o = kit.Run(Concat(kit.LogArgs(), {"-cleandir", h.HostPath(scratch)}),
                        {{"CHILD_SLEEP_MS", "3000"}, {"CHILD_TOUCH", done}, {"CHILD_EXIT", "5"}, {"CHILD_QUIET", "1"}},
                        {work});
    // Must be read straight after Run returns. The child sleeps for three seconds before it
    // creates the file, so a missing file means that the launcher came back first.
    bool childStillRunning = !Exists(done);
    EXPECT_TRUE(childStillRunning) << "the launcher waited for the uninstaller";
    // Besides proving that the child survives the launcher, the wait keeps the kit in place until
    // the child has finished with it.
    EXPECT_TRUE(WaitForFile(done, "", 30000)) << "the uninstaller did not run on";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));

    EXPECT_EQ(o.status, 0) << "not the child's 5";
    EXPECT_TRUE(HasScope(o.entries, "INFO: Launcher::Run::start::Run as uninstall"));
    EXPECT_FALSE(HasScope(o.entries, "INFO: Launcher::Run::start::cleanup"));
    EXPECT_FALSE(HasScope(o.entries, "INFO: Launcher::Run::start::cleanroot"));
    EXPECT_EQ(o.files, std::vector<std::string>{"<SANDBOX>/work/scratch"}) << "no clean-up script";
    EXPECT_EQ(o.entries.back(), "INFO: Launcher::main=0");
    return o;
  });
}

// ---- Clean-up script ----

TEST_F(E2E, CleanDirWritesTheScriptUnlessNoCleanup) {
  for (bool nocleanup : {false, true}) {
    SCOPED_TRACE(nocleanup ? "-cleandir with -nocleanup" : "-cleandir alone");
    Outcome o = OnBothHosts([&](const HostTools& h) {
      Kit kit(h);
      kit.WriteChildIni();
      std::string work = kit.MakeDir("work");
      std::string scratch = kit.MakeDir("work/scratch");
      std::vector<std::string> args = Concat(kit.LogArgs(), {"-cleandir", h.HostPath(scratch)});
      if (nocleanup) args.push_back("-nocleanup");
      Outcome r = kit.Run(args, {}, {work});
      // The script is written for the user to run later, so the folder it would remove must still
      // be there.
      EXPECT_TRUE(Exists(scratch)) << "the launcher does not run the script";
      // The watched folder holds the scratch folder and, without -nocleanup, the script. The
      // script's name varies from run to run, so it is found by leaving out the folder.
      for (const std::string& f : ListDir(work)) {
        if (f == "scratch") continue;
        std::string script = ReadFile(work + "/" + f);
        EXPECT_NE(script.find(h.HostPath(scratch)), std::string::npos) << script;
      }
      return r;
    });
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, ChildReport({}, "<KIT>")) << "the options and the folder are cut";
    if (nocleanup) {
      EXPECT_EQ(o.files, std::vector<std::string>{"<SANDBOX>/work/scratch"});
      EXPECT_FALSE(HasScope(o.entries, "INFO: Launcher::Run::start::cleanup"));
    } else {
      ASSERT_EQ(o.files.size(), 2u);
      // The names are sorted, so "clean_setup_console_..." comes before "scratch". The size is
      // asserted first because the index would otherwise run past the end.
      const std::string script = o.files[0];
      // rfind with position 0 matches at the start alone, which makes this a test for a prefix;
      // the ending differs between hosts.
      EXPECT_EQ(script.rfind("<SANDBOX>/work/clean_setup_console_<n>", 0), 0u) << script;
      // The order matters: the script is written after the child has ended.
      EXPECT_TRUE(InOrder(o.entries, {"INFO: ExeProc::ExeandDisplay::GetExitCodeProcess=0",
                                      "INFO: Launcher::Run::start::cleanroot=<SANDBOX>/work/",
                                      "INFO: Launcher::Run::start::cleanup=" + script,
                                      "INFO: Launcher::main=0"}));
    }
  }
}

// ---- Log location ----

TEST_F(E2E, DataLocationHoldsTheDefaultLogFile) {
  OnBothHosts([](const HostTools& h) {
    Kit kit(h);
    kit.WriteChildIni();
    std::string data = kit.sandbox() + "/data/logs";
    // Started without LogArgs(), since -applogloc would name the log file itself and the default
    // place would not be used. The folder is not made beforehand.
    Process* p = kit.Start({"-datalocation", h.HostPath(data)});
    std::unique_ptr<Process> owned(p);
    Outcome o = kit.Collect(*p);
    std::vector<std::string> logs = ListDir(data);
    EXPECT_EQ(logs.size(), 1u);
    if (logs.size() == 1) {
      EXPECT_EQ(logs[0].rfind("setup_console_", 0), 0u) << logs[0];
      // The log is not at kit.logFile(), so its entries are read into the outcome here; the checks
      // on the header and entries below depend on it.
      kit.ReadLog(data + "/" + logs[0], &o);
    }
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.header);
    EXPECT_TRUE(InOrder(o.entries, {"INFO: Launcher::main=0"}));
    o.files = logs;
    // The file names are not the same from one run to the next, so just their number is left for
    // the comparison.
    for (std::string& f : o.files) f = "<log>";
    return o;
  });
}

TEST_F(E2E, NativeDefaultLogGoesToTheUsersDataFolder) {
  if (gHost.wine) GTEST_SKIP() << "the Windows data folder lies in the Wine prefix";
  Kit kit(gHost);
  kit.WriteChildIni();
  // No arguments at all, so neither -applogloc nor -datalocation has a say in where the log goes.
  // The expected folder lies in the sandbox, not in the user's real home.
  Outcome o = kit.Run({});
  EXPECT_EQ(o.status, 0);
  std::string dir = kit.sandbox() + "/xdg/Tarvok/TarvokPlover";
  std::vector<std::string> logs = ListDir(dir);
  ASSERT_EQ(logs.size(), 1u);
  std::string log = ReadFile(dir + "/" + logs[0]);
  EXPECT_NE(log.find("INFO: Launcher::main=0"), std::string::npos) << log;
}

// A kit may hold a link named setup_console to a launcher kept elsewhere: the link's
// folder is the kit and its name the application name, whether the launcher is started
// by its path or found through PATH.
TEST_F(E2E, LinkedLauncherTakesItsKitAndNameFromTheLink) {
  if (gHost.wine) GTEST_SKIP() << "a POSIX way of laying out a kit";
  Kit kit(gHost);
  kit.WriteChildIni();
  const std::string shared = kit.MakeDir("shared") + "/launcher";
  // After the move the real launcher lies in a folder without setup.ini and under another file
  // name. A launcher that followed the link to its target would find no properties file.
  std::filesystem::rename(kit.launcher(), shared);
  std::filesystem::create_symlink(shared, kit.launcher());
  const std::vector<std::string> log = kit.LogArgs();
  // In the second way the "sh" after the script becomes $0, so "$@" starts with the log arguments.
  // exec puts the launcher in the shell's place, and its status is the one collected.
  struct Way {
    const char* name;
    std::vector<std::string> argv;
    EnvList env;
  } ways[] = {
      {"by its path", Concat({kit.launcher()}, log), {}},
      {"through PATH", Concat({"/bin/sh", "-c", "exec setup_console \"$@\"", "sh"}, log),
       {{"PATH", kit.dir() + ":/usr/bin:/bin"}}},
  };
  for (Way& way : ways) {
    SCOPED_TRACE(way.name);
    EnvList env = kit.BaseEnv();
    env.insert(env.end(), way.env.begin(), way.env.end());
    // Started directly rather than through kit.Start, because the way the launcher is named on the
    // command line is what the test varies.
    Process p(way.argv, kit.caller(), env);
    Outcome o = kit.Collect(p);
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(InOrder(o.entries, {"INFO: Launcher::Run::start::inifile=<KIT>/setup.ini",
                                    "INFO: Launcher::Run::start::startdir(launchhome)=<KIT>",
                                    "INFO: Launcher::main=0"}));
    EXPECT_EQ(o.out.back(), "cwd=<KIT>");
    // Both ways share one kit and one log file; without this the second could pass on entries left
    // by the first.
    std::filesystem::remove(kit.logFile());
  }
}

// ---- The example kit ----

TEST_F(E2E, ExampleKitPropertiesAssembleTheSameCommandOnBothHosts) {
  auto scenario = [](const HostTools& h) {
    Kit kit(h);
    // The text is written through WriteIni so that it gets the host's line ends.
    kit.WriteIni(ReadFile(E2E_EXAMPLE_INI));
    // The example's runtime is replaced by the child, which shows what it was given.
    return kit.Run(Concat(kit.LogArgs(), {"-launchercmd", h.HostPath(kit.child()), "-exitcode", "4"}));
  };
  // The example's two platform sections differ in their exclusion list: a launcher that
  // reads the other one is held to the child's report alone.
  Outcome o = gHost.platform == NativeTools().platform ? OnBothHosts(scenario) : scenario(gHost);
  // The child takes its status from CHILD_EXIT, which is not set here; "-exitcode 4" is for it
  // just another pair of arguments to report.
  EXPECT_EQ(o.status, 0);
  // Spelled out because ChildReport expects the log arguments in places 1 and 2. Here seven
  // arguments from the properties file go first, in the order Java options, class path, main class
  // and additional arguments, so -applogloc becomes arg[8]. -launchercmd and its value are cut.
  EXPECT_EQ(o.out, (std::vector<std::string>{"arg[1]=-Xmx64m", "arg[2]=-Dkit.version=1.0", "arg[3]=-cp",
                                             "arg[4]=wizard.jar", "arg[5]=ExampleWizard", "arg[6]=-mode",
                                             "arg[7]=console", "arg[8]=-applogloc", std::string("arg[9]=") + kLog,
                                             "arg[10]=-exitcode", "arg[11]=4", "cwd=<KIT>"}));
}

TEST_F(E2E, ExampleKitRunsTheJavaWizard) {
  if (gHost.wine) GTEST_SKIP() << "the example kit names a POSIX Java runtime";
  std::string jar = E2E_EXAMPLE_JAR, java = E2E_EXAMPLE_JAVA;
  if (jar.empty() || !Exists(jar) || java.empty()) GTEST_SKIP() << "E2E-SKIP: no JDK, the example wizard was not built";
  Kit kit(gHost);
  // The properties name the jar without a folder, and it is found because the child's working
  // directory is the kit folder.
  CopyExecutable(jar, kit.dir() + "/wizard.jar");
  // The runtime of this machine: the folder above bin/java.
  std::string javaHome = std::filesystem::canonical(java).parent_path().parent_path().string();
  std::string ini = ReadFile(E2E_EXAMPLE_INI);
  std::size_t at = ini.find("JAVA_HOME=");
  ASSERT_NE(at, std::string::npos);
  // Replaces the line from its key up to, but not including, the line end. With /opt/jdk/bin/java
  // as the runtime it becomes JAVA_HOME=/opt/jdk.
  ini.replace(at, ini.find('\n', at) - at, "JAVA_HOME=" + javaHome);
  kit.WriteIni(ini);
  Outcome o = kit.Run(Concat(kit.LogArgs(), {"-exitcode", "4", "hello world"}));
  EXPECT_EQ(o.status, 4) << ReadFile(kit.logFile());
  // The Java runtime takes its own options, the class path and the main class for itself, so the
  // wizard's numbering starts at -mode. The version in the first line arrives through
  // -Dkit.version.
  std::vector<std::string> want = {"Example wizard, kit version 1.0", "arg[1]=-mode", "arg[2]=console",
                                   "arg[3]=-applogloc", std::string("arg[4]=") + kLog, "arg[5]=-exitcode",
                                   "arg[6]=4", "arg[7]=hello world", "cwd=<KIT>"};
  EXPECT_EQ(o.out, want);
  EXPECT_EQ(o.raw, want);
  EXPECT_TRUE(InOrder(o.entries, {"INFO: Launcher::Run::start::launchercmd=" + javaHome + "/bin/java",
                                  "INFO: Launcher::Run::start::javaargs=-Xmx64m -Dkit.version=1.0 ",
                                  "INFO: Launcher::Run::start::classpath=-cp wizard.jar",
                                  "INFO: Launcher::Run::start::mainclass=ExampleWizard",
                                  "INFO: Launcher::Run::start::addtlargs=-mode console ",
                                  "INFO: Launcher::main=4"}));
}

}  // namespace

// The order here matters: the host is chosen first, then its launcher may be replaced, then the
// Wine prefix is prepared, and the tests run last.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // A loop of its own, because assigning WineTools() replaces the whole host, launcher included.
  // In one loop a "--launcher=" given before "--host=wine" would be lost.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--host=wine") == 0) gHost = WineTools();
  }
  // "--launcher=PATH" runs another build of the chosen host's launcher (the release's).
  for (int i = 1; i < argc; ++i) {
    // 11 is the length of "--launcher=", so the rest of the argument is the path.
    if (std::strncmp(argv[i], "--launcher=", 11) == 0) gHost.launcher = argv[i] + 11;
  }
  // With programs missing nothing is prepared and no platform is asked for; the tests then skip
  // themselves in SetUp.
  if (gHost.wine && Missing(gHost).empty()) {
    if (gHost.platform.empty()) {
      std::fprintf(stderr, "e2e: LAUNCHER_TEST_PLATFORM names no platform for the Windows launcher (wx6 or win)\n");
      return 2;
    }
    // Builds the prefix once (quick when it exists) before the first launcher starts.
    std::string cmd = "bash '" + std::string(E2E_WINE_PREFIX_SCRIPT) + "' '" + gHost.winePrefix + "' >/dev/null 2>&1";
    // Reported but not fatal: the tests still run, and the message helps to explain failures that
    // follow.
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "e2e: could not prepare the Wine prefix\n");
  }
  return RUN_ALL_TESTS();
}
