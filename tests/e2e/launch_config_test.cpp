// End-to-end: what the launcher makes of its arguments and properties before a child
// starts. The arguments reach the child as they were given; a launch that stops before
// any child starts (nothing configured, a runaway expansion, a missing properties file,
// a cut launcher path) says so on standard error with its status and log; a properties
// file with a byte-order mark is warned of. Runs on the host chosen by "--host=".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "config/data_control.h"
#include "env/mbcs.h"
#include "tests/e2e/e2e_harness.h"

using namespace e2e;

namespace {

// An outcome with the launcher's standard error, normalised like its output.
struct KitRun {
  Outcome outcome;
  std::vector<std::string> err;
};

KitRun RunKit(const Kit& kit, const std::vector<std::string>& args) {
  std::unique_ptr<Process> p(kit.Start(args));
  KitRun r;
  r.outcome = kit.Collect(*p);
  for (const std::string& line : Lines(p->err())) r.err.push_back(kit.Normalise(line));
  // The section read is the host's platform: named alike on every host.
  const std::string section = "in section " + kit.host().platform + " ";
  for (std::string& e : r.outcome.entries) e = Mbcs::ReplaceAll(e, section, "in section <platform> ");
  for (std::string& e : r.err) e = Mbcs::ReplaceAll(e, section, "in section <platform> ");
  return r;
}

class LaunchConfig : public HostTest {
 protected:
  // The scenario on the chosen host; under Wine natively too, with the same outcome.
  KitRun OnBothHosts(const std::function<KitRun(const HostTools&)>& scenario) {
    KitRun r = scenario(TheHost());
    if (TheHost().wine) {
      static const HostTools native = NativeTools();
      if (!Missing(native).empty()) {
        ADD_FAILURE() << "the native launcher is missing: " << Missing(native);
        return r;
      }
      SCOPED_TRACE("the same kit run natively");
      KitRun n = scenario(native);
      EXPECT_EQ(ComparableAcrossHosts(r.outcome), ComparableAcrossHosts(n.outcome))
          << "first: the Windows launcher under Wine, second: the native launcher";
      EXPECT_EQ(r.err, n.err);
    }
    return r;
  }
};

TEST_F(LaunchConfig, ChildGetsTheArgumentsAsGiven) {
  const std::vector<std::string> args = {"a\"b", "C:\\dir with space\\", "", "tab\there", "x\\\\\"y z", "\\\\srv\\s"};
  KitRun r = OnBothHosts([&](const HostTools& h) {
    Kit kit(h);
    kit.WriteChildIni();
    return RunKit(kit, Concat(kit.LogArgs(), args));
  });
  EXPECT_EQ(r.outcome.status, 0);
  std::vector<std::string> want = {"arg[1]=-applogloc", "arg[2]=<SANDBOX>/logs/run.log"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    // The normaliser turns every backslash of the output into a slash.
    std::string a = args[i];
    std::replace(a.begin(), a.end(), '\\', '/');
    want.push_back("arg[" + std::to_string(i + 3) + "]=" + a);
  }
  want.push_back("cwd=<KIT>");
  EXPECT_EQ(r.outcome.out, want);
}

TEST_F(LaunchConfig, EarlyStopsSayWhyOnStandardError) {
  const std::string log = " (status -1, log <SANDBOX>/logs/run.log)";
  struct Case {
    const char* name;
    std::string ini;  // CHILD stands for the child's path; no file when empty
    std::vector<std::string> args;
    int status;
    std::string entry;   // the last entry before Launcher::main
    std::string stderrLine;
  } cases[] = {
      {"missing properties file", "", {}, 156, "INFO: MessageDisplay=This file is missing: <KIT>/setup.ini",
       "setup_console: This file is missing: <KIT>/setup.ini (status -100, log <SANDBOX>/logs/run.log)"},
      {"nothing configured", "; nothing here\n", {"cmd", "/c", "echo", "X"}, 255,
       "ERROR: Launcher::Run::start::launchercmd=Nothing to run: no launch key (launchercmd, launcherargs, "
       "JavaArgs_1, Classpath, MainClass, AddtlArgs_1) has a value in section <platform> or default of <KIT>/setup.ini, "
       "nor on the command line",
       ""},
      {"runaway series member", DoublingProperties(40) + "[default]\nlaunchercmd=CHILD\nAddtlArgs_1=<a>\n", {}, 255,
       "ERROR: DataControl::ExpandProperties=The value of s would make the text longer than 1048576 characters; "
       "nothing is started",
       ""},
      {"runaway start folder", DoublingProperties(40) + "[default]\nlaunchercmd=CHILD\nstartdir=<a>\n", {}, 255,
       "ERROR: DataControl::ExpandProperties=The value of s would make the text longer than 1048576 characters; "
       "nothing is started",
       ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stderrLine.empty()) c.stderrLine = "setup_console: " + c.entry.substr(c.entry.find('=') + 1) + log;
    for (bool noMessage : {false, true}) {
      SCOPED_TRACE(noMessage ? "with -nomessage" : "without -nomessage");
      KitRun r = OnBothHosts([&](const HostTools& h) {
        Kit kit(h);
        std::string ini = c.ini;
        const std::size_t at = ini.find("CHILD");
        if (at != std::string::npos) ini.replace(at, 5, h.IniPath(kit.child()));
        if (!ini.empty()) kit.WriteIni(ini);
        std::vector<std::string> args = kit.LogArgs();
        if (noMessage) args.push_back("-nomessage");
        return RunKit(kit, Concat(args, c.args));
      });
      EXPECT_EQ(r.outcome.status, c.status);
      EXPECT_TRUE(r.outcome.out.empty()) << "no child started";
      ASSERT_GE(r.outcome.entries.size(), 2u);
      EXPECT_EQ(r.outcome.entries[r.outcome.entries.size() - 2], c.entry);
      EXPECT_FALSE(HasScope(r.outcome.entries, "INFO: Launcher::Run::start::Run with stdout"));
      EXPECT_EQ(r.err, noMessage ? std::vector<std::string>{} : std::vector<std::string>{c.stderrLine});
    }
  }
}

// A stop before the log's folder is made leaves no log: the line names none.
TEST_F(LaunchConfig, EarlyStopLineNamesALogOnlyWhenOneWasWritten) {
  const HostTools& h = TheHost();
  Kit kit(h);
  const std::string log = kit.sandbox() + "/no_such_folder/run.log";
  KitRun r = RunKit(kit, {"-applogloc", h.HostPath(log)});
  EXPECT_EQ(r.outcome.status, 156) << "-100 as the low eight bits";
  EXPECT_FALSE(Exists(log));
  EXPECT_EQ(r.err,
            std::vector<std::string>{"setup_console: This file is missing: <KIT>/setup.ini (status -100)"});
}

// Memory that runs out ends the launch as a property list that cannot be built does:
// status -103, its message in the log and on standard error, the closing entry. Here the
// launcher is given less address space than its properties file needs (natively only:
// Wine sets no such limit).
TEST_F(LaunchConfig, MemoryThatRunsOutEndsWithMinus103) {
  const HostTools& h = TheHost();
  if (h.wine) GTEST_SKIP() << "an address-space limit is set natively only";
  Kit kit(h);
  kit.WriteChildIni("; " + std::string(std::size_t{64} << 20, 'x') + "\n");
  std::vector<std::string> argv = {"/bin/sh", "-c", "ulimit -v 49152 && exec \"$0\" \"$@\"", kit.launcher()};
  for (const std::string& a : kit.LogArgs()) argv.push_back(a);
  Process p(argv, kit.caller(), kit.BaseEnv());
  const Outcome o = kit.Collect(p);
  EXPECT_EQ(o.status, 153) << "-103 as the low eight bits";
  EXPECT_TRUE(o.header);
  EXPECT_TRUE(o.out.empty()) << "no child started";
  ASSERT_GE(o.entries.size(), 2u);
  EXPECT_EQ(o.entries[o.entries.size() - 2], "INFO: MessageDisplay=System does not have enough memory. ");
  EXPECT_EQ(o.entries.back(), "INFO: Launcher::main=-103");
  std::vector<std::string> err;
  for (const std::string& line : Lines(p.err())) err.push_back(kit.Normalise(line));
  EXPECT_EQ(err, std::vector<std::string>{"setup_console: System does not have enough memory. (status -103, log "
                                          "<SANDBOX>/logs/run.log)"});
}

// A child that cannot be started: the launcher ends with -1 and says on standard error
// what it was to start and the system's words for why, the words the log entry carries
// after the system's code.
TEST_F(LaunchConfig, ChildThatCannotStartSaysWhyOnStandardError) {
  const HostTools& h = TheHost();
  struct Case {
    const char* name;
    std::function<std::string(const Kit&)> layout;  // writes what is needed, returns the ini
    std::string program;                            // as the line names it, a kit path
    int code;                                       // the system's code, as the log carries it
  } cases[] = {
      {"program missing",
       [&](const Kit& k) {
         return "[" + h.platform + "]\nlaunchercmd=" + h.IniPath(k.dir() + "/" + h.Exe("no_such_program")) +
                "\n";
       },
       h.Exe("no_such_program"), 2},
      {"program is a folder",
       [&](const Kit& k) {
         k.MakeDir(k.dir().substr(k.sandbox().size() + 1) + "/" + h.Exe("folder"));
         return "[" + h.platform + "]\nlaunchercmd=" + h.IniPath(k.dir() + "/" + h.Exe("folder")) + "\n";
       },
       h.Exe("folder"), h.wine ? 5 : 13},
      {"program is not executable",
       [&](const Kit& k) {
         WriteFile(k.dir() + "/" + h.Exe("plain"), "not a program\n");
         return "[" + h.platform + "]\nlaunchercmd=" + h.IniPath(k.dir() + "/" + h.Exe("plain")) + "\n";
       },
       h.Exe("plain"), h.wine ? 193 : 13},
      {"command line too long",
       [&](const Kit& k) {
         return "[" + h.platform + "]\nlaunchercmd=" + h.IniPath(k.child()) + "\nAddtlArgs_1=<a>\n" +
                DoublingProperties(16);
       },
       "", h.wine ? 206 : 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool noMessage : {false, true}) {
      SCOPED_TRACE(noMessage ? "with -nomessage" : "without -nomessage");
      Kit kit(h);
      kit.WriteIni(c.layout(kit));
      std::vector<std::string> args = kit.LogArgs();
      if (noMessage) args.push_back("-nomessage");
      KitRun r = RunKit(kit, args);
      EXPECT_EQ(r.outcome.status, 255) << "-1 as the low eight bits";
      EXPECT_TRUE(r.outcome.out.empty());
      ASSERT_GE(r.outcome.entries.size(), 2u);
      const std::string entry = r.outcome.entries[r.outcome.entries.size() - 2];
      const std::string prefix = "ERROR: ExeProc::ExeandDisplay=" + std::to_string(c.code) + " (";
      ASSERT_EQ(entry.rfind(prefix, 0), 0u) << entry;
      ASSERT_EQ(entry.back(), ')') << entry;
      const std::string words = entry.substr(prefix.size(), entry.size() - prefix.size() - 1);
      EXPECT_FALSE(words.empty());
      EXPECT_EQ(words.find_first_of("\r\n"), std::string::npos);
      if (noMessage) {
        EXPECT_TRUE(r.err.empty());
        continue;
      }
      const std::string program =
          kit.Normalise(h.HostPath(c.program.empty() ? kit.child() : kit.dir() + "/" + c.program));
      std::string said = words;
      const std::size_t insert = said.find("%1");
      if (insert != std::string::npos) said.replace(insert, 2, program);
      EXPECT_EQ(r.err, std::vector<std::string>{"setup_console: Cannot start " + program + ": " + said +
                                                " (status -1, log <SANDBOX>/logs/run.log)"});
    }
  }
}

TEST_F(LaunchConfig, LauncherArgsAloneStillRuns) {
  KitRun r = OnBothHosts([](const HostTools& h) {
    Kit kit(h);
    kit.WriteIni("[default]\nlauncherargs=" + h.IniPath(kit.child()) + " first\n");
    return RunKit(kit, Concat(kit.LogArgs(), {"second"}));
  });
  EXPECT_EQ(r.outcome.status, 0);
  EXPECT_EQ(r.outcome.out, (std::vector<std::string>{"arg[1]=first", "arg[2]=-applogloc",
                                                     "arg[3]=<SANDBOX>/logs/run.log", "arg[4]=second", "cwd=<KIT>"}));
  EXPECT_TRUE(r.err.empty());
}

TEST_F(LaunchConfig, ByteOrderMarkIsWarnedOf) {
  KitRun r = OnBothHosts([](const HostTools& h) {
    Kit kit(h);
    kit.WriteIni("\xEF\xBB\xBF[default]\nlaunchercmd=" + h.IniPath(kit.child()) + "\n");
    return RunKit(kit, kit.LogArgs());
  });
  // Wine's reader and the portable one skip the mark; Windows' own would lose [default].
  EXPECT_EQ(r.outcome.status, 0);
  EXPECT_TRUE(HasScope(r.outcome.entries, "WARNING: DataControl::GetProperties::byteordermark"));
  EXPECT_TRUE(std::find(r.outcome.entries.begin(), r.outcome.entries.end(),
                        "WARNING: DataControl::GetProperties::byteordermark=<KIT>/setup.ini starts with a UTF-8 "
                        "byte-order mark, which Windows reads as part of its first line") != r.outcome.entries.end());
}

TEST_F(LaunchConfig, LauncherPathCutByTheSystemEndsWithStatus7) {
  if (!TheHost().wine) GTEST_SKIP() << "the POSIX launcher path has no 260-character buffer";
  // The Windows path of the kit's launcher passes 260 characters.
  std::string name = "kit";
  for (char c : {'a', 'b', 'c', 'd'}) name += "/" + std::string(60, c);
  Kit kit(TheHost(), name);
  kit.WriteChildIni();
  ASSERT_GT(TheHost().HostPath(kit.launcher()).size(), 260u);
  KitRun r = RunKit(kit, kit.LogArgs());
  EXPECT_EQ(r.outcome.status, 7);
  EXPECT_FALSE(r.outcome.header);
  EXPECT_TRUE(r.outcome.out.empty()) << "no child started";
  ASSERT_EQ(r.outcome.entries.size(), 3u);
  EXPECT_EQ(r.outcome.entries[1].rfind("ERROR: LRun::start::modulepath=The launcher's own path is too long for the "
                                       "system to tell; it was cut to <SANDBOX>/kit/aaa",
                                       0),
            0u)
      << r.outcome.entries[1];
  EXPECT_EQ(r.outcome.entries[2], "INFO: Launcher::main=7");
  ASSERT_EQ(r.err.size(), 1u);
  EXPECT_EQ(r.err[0].rfind("setup_console: The launcher's own path is too long", 0), 0u) << r.err[0];
  const std::string tail = " (status 7, log <SANDBOX>/logs/run.log)";
  EXPECT_EQ(r.err[0].substr(r.err[0].size() - tail.size()), tail);
}

TEST_F(LaunchConfig, RelativeLogPathTooLongForTheSystemStopsTheRun) {
  if (!TheHost().wine) GTEST_SKIP() << "the POSIX full path has no 260-character limit";
  Kit kit(TheHost());
  kit.WriteChildIni();
  // Relative, and past 260 characters once the caller's folder is put in front of it.
  const std::string rel = std::string(120, 'a') + "/" + std::string(120, 'b') + ".log";
  std::filesystem::create_directories(kit.caller() + "/" + std::string(120, 'a'));
  std::filesystem::create_directories(kit.dir() + "/" + std::string(120, 'a'));
  ASSERT_GT(TheHost().HostPath(kit.caller()).size() + 1 + rel.size(), 260u);
  std::unique_ptr<Process> p(kit.Start({"-applogloc", rel}));
  Outcome o = kit.Collect(*p);
  EXPECT_EQ(o.status, 255) << "-1 as the low eight bits";
  EXPECT_TRUE(o.out.empty()) << "no child started";
  EXPECT_FALSE(Exists(kit.caller() + "/" + rel)) << "no entries before the directory change";
  EXPECT_FALSE(Exists(kit.dir() + "/" + rel)) << "nor after it";
  const std::vector<std::string> err = Lines(p->err());
  ASSERT_EQ(err.size(), 1u);
  EXPECT_EQ(err[0], "setup_console: " + LogPathUnresolvedText(rel, true) + " (status -1)");
}

}  // namespace
