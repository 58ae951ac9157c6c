// End-to-end tests of kitcheck: the built kitcheck judges a kit, then the built launcher
// runs the same kit with the same arguments and environment, and what kitcheck said is
// held to what the launcher did: the child's arguments and working directory, the way it
// ran, and every log entry but the runner's own. "--host=native" runs this host's
// programs; "--host=wine" runs kitcheck.exe and launcher.exe under wine64, and also holds
// kitcheck judging for Windows from this host to kitcheck.exe.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "launcher_version.h"
#include "env/mbcs.h"
#include "tests/e2e/e2e_harness.h"
#include "tests/json_reader.h"

using namespace e2e;

namespace {

// kitcheck is shipped beside the launcher: the one built (or released) with it.
std::string KitcheckOf(const HostTools& h) {
  const std::size_t slash = h.launcher.find_last_of('/');
  return (slash == std::string::npos ? std::string() : h.launcher.substr(0, slash + 1)) + h.Exe("kitcheck");
}

EnvList Merged(EnvList base, const EnvList& more) {
  for (const auto& kv : more) {
    auto it = std::find_if(base.begin(), base.end(), [&](const auto& p) { return p.first == kv.first; });
    if (it != base.end())
      it->second = kv.second;
    else
      base.push_back(kv);
  }
  return base;
}

// kitcheck's answer: its exit status and its JSON document.
struct Judged {
  int status = -1;
  json::Value doc;
  std::string out, err;
};

// The options that judge a kit here as the Windows run of this test sees it: its host and,
// where the run names one, its platform (a 32-bit Windows reads another section).
std::vector<std::string> WindowsHere(const HostTools& wine) {
  std::vector<std::string> options = {"--host", "windows"};
  if (!wine.platform.empty()) options.insert(options.end(), {"--platform", wine.platform});
  return options;
}

// Runs kitcheck --json, the given way (runner: this host's kitcheck or kitcheck.exe under
// Wine), from the kit's caller folder with the kit's environment.
Judged RunKitcheck(const Kit& kit, const HostTools& runner, const std::string& launcher,
                   const std::vector<std::string>& args, const EnvList& env,
                   const std::vector<std::string>& options = {}) {
  std::vector<std::string> argv;
  if (runner.wine) argv = {"/bin/bash", runner.wineRun};
  argv.push_back(KitcheckOf(runner));
  argv.push_back("--json");
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(launcher);
  argv.insert(argv.end(), args.begin(), args.end());
  Process p(argv, kit.caller(), Merged(kit.BaseEnv(), env));
  Judged j;
  j.status = p.Wait();
  j.out = p.out();
  j.err = p.err();
  std::string error;
  if (!json::Reader(j.out).Parse(&j.doc, &error)) {
    ADD_FAILURE() << "kitcheck's output is not one JSON document: " << error << "\n" << j.out << j.err;
  }
  return j;
}

// The clean-up script named by the host's path, as a path of this machine.
std::string ScriptHere(const Kit& kit, const std::string& hostPath) {
  const std::size_t cut = hostPath.find_last_of("/\\");
  std::string folder = kit.Normalise(hostPath.substr(0, cut));
  const std::string sandbox = "<SANDBOX>";
  if (folder.rfind(sandbox, 0) == 0) folder = kit.sandbox() + folder.substr(sandbox.size());
  return folder + "/" + hostPath.substr(cut + 1);
}

const char* ScopeOfWay(const std::string& way) {
  if (way == "captured") return "Launcher::Run::start::Run with stdout";
  if (way == "plain") return "Launcher::Run::start::Run as without stdout";
  return "Launcher::Run::start::Run as uninstall";
}

// The launcher's entries without those of the runner and the closing one: what the
// sequence itself writes, before and after its child.
std::vector<std::string> SequenceEntries(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  for (const std::string& e : entries) {
    if (e.find(" ExeProc::") != std::string::npos || e.find(" Launcher::main=") != std::string::npos)
      continue;
    out.push_back(e);
  }
  return out;
}

std::vector<std::string> JudgedEntries(const Kit& kit, const json::Value& doc) {
  std::vector<std::string> out;
  for (const json::Value& e : doc["log"]["entries"].items) {
    // The document names the level without the log's colon.
    out.push_back(kit.Normalise(e["level"].text + ": " + e["scope"].text + "=" + e["value"].text));
  }
  return out;
}

// One kit and one start of it. Arguments and lines may name ELSEWHERE, a folder of the
// sandbox, in the host's notation.
struct Scenario {
  const char* name;
  std::function<void(const Kit&)> layout;
  std::vector<std::string> args;
  EnvList env;
  bool quiet = false;  // the child reports nothing: CHILD_TOUCH=touched shows where it ran
};

std::vector<std::string> WithElsewhere(const Kit& kit, std::vector<std::string> args) {
  for (std::string& a : args) {
    if (a == "ELSEWHERE") a = kit.host().HostPath(kit.sandbox() + "/elsewhere");
    if (a == "UTEMP") a = kit.host().HostPath(kit.sandbox() + "/utemp");
  }
  return args;
}

std::vector<Scenario> Scenarios() {
  return {
      {"arguments as the child gets them",
       [](const Kit& k) { k.WriteChildIni(); },
       {"first", "two words", "a\\\"b", "c d\\", "e\"f g", "", "-x=<nope>"},
       {}},
      {"placeholders, built-ins and the caller's folder",
       [](const Kit& k) {
         WriteFile(k.dir() + "/master.ini", "[properties]\nFROM_MASTER=m\nGREETING=not this\n");
         k.WriteChildIni("startdir=\n[properties]\nGREETING=hello\nMASTERPROP=master.ini\n");
       },
       {"<GREETING>", "<FROM_MASTER>", "<WORKINGDIR>", "<LAUNCHERDIR>", "<workingdir>"},
       {}},
      {"start folder from the file, a clean-up folder relative to the caller's",
       [](const Kit& k) {
         k.MakeDir("elsewhere/scratch");
         k.MakeDir("caller/scratch");
         k.WriteChildIni("startdir=" + k.host().IniPath(k.sandbox() + "/elsewhere") + "\n");
       },
       {"-cleandir", "scratch", "app"},
       {}},
      {"a start folder that cannot be entered: the caller's folder, and a warning",
       [](const Kit& k) { k.WriteChildIni("startdir=" + k.host().IniPath(k.sandbox() + "/none") + "\n"); },
       {"app"},
       {}},
      {"overrides, the plain run",
       [](const Kit& k) {
         k.MakeDir("elsewhere");
         k.WriteChildIni("startdir=\nAddtlArgs_1=from-file\n");
       },
       {"-startdir", "ELSEWHERE", "-NoConsole", "-launcherargs", "given", "app"},
       {}},
      {"the example kit with the child as its runtime",
       [](const Kit& k) { k.WriteIni(ReadFile(E2E_EXAMPLE_INI)); },
       {"-launchercmd", "CHILD", "-exitcode", "4"},
       {}},
      // The program search: a relative program is looked for beside the launcher first.
      {"a relative program with a folder, started in another folder",
       [](const Kit& k) {
         k.MakeDir("elsewhere");
         k.WriteIni("[" + k.host().platform + "]\nlaunchercmd=child/test_child\nstartdir=" +
                    k.host().IniPath(k.sandbox() + "/elsewhere") + "\n");
       },
       {"x"},
       {}},
      {"a relative program with a folder, started in the caller's folder",
       [](const Kit& k) { k.WriteIni("[" + k.host().platform + "]\nlaunchercmd=child/test_child\nstartdir=\n"); },
       {"x"},
       {}},
      {"a bare program beside the launcher (POSIX: a script)",
       [](const Kit& k) {
         k.MakeDir("elsewhere");
         if (k.host().wine) {
           CopyExecutable(k.child(), k.dir() + "/install.exe");
           k.WriteIni("[" + k.host().platform + "]\nlaunchercmd=install\n");
         } else {
           WriteFile(k.dir() + "/install.sh", "#!/bin/sh\nexec \"" + k.child() + "\" \"$@\"\n");
           std::filesystem::permissions(k.dir() + "/install.sh", std::filesystem::perms::owner_all);
           k.WriteIni("[" + k.host().platform + "]\nlaunchercmd=install.sh\n");
         }
       },
       {"-startdir", "ELSEWHERE", "y"},
       {}},
      {"an uninstall run with a relative program",
       [](const Kit& k) {
         k.WriteIni("[" + k.host().platform +
                    "]\nlaunchercmd=child/test_child\nAddtlArgs_1=-jar\nAddtlArgs_2=<LAUNCHERDIR>/Uninstall.JAR\n");
       },
       {"-templocation", "UTEMP"},
       {{"CHILD_QUIET", "1"}, {"CHILD_TOUCH", "touched"}},
       true},
      {"an uninstall run in the temporary folder",
       [](const Kit& k) { k.WriteChildIni("AddtlArgs_1=-jar\nAddtlArgs_2=tools/Uninstall.JAR\n"); },
       {"-templocation", "UTEMP", "-cleandir", "ELSEWHERE"},
       {{"CHILD_QUIET", "1"}, {"CHILD_TOUCH", "touched"}},
       true},
  };
}

class KitcheckE2E : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(Exists(KitcheckOf(host_))) << "no kitcheck beside the launcher: " << KitcheckOf(host_);
  }

  std::vector<std::string> Args(const Kit& kit, const Scenario& s) const {
    std::vector<std::string> args = kit.LogArgs();
    for (std::string a : WithElsewhere(kit, s.args))
      args.push_back(a == "CHILD" ? host_.HostPath(kit.child()) : a);
    return args;
  }
};

// For every kit, kitcheck's final command line, working directory, run way and log
// entries are what the launcher then does and writes; and kitcheck leaves no trace.
TEST_F(KitcheckE2E, SaysWhatTheLauncherThenDoes) {
  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(s.name);
    Kit kit(host_);
    s.layout(kit);
    const std::vector<std::string> args = Args(kit, s);
    Judged j = RunKitcheck(kit, host_, host_.HostPath(kit.launcher()), args, s.env);
    ASSERT_FALSE(j.doc["child"].IsNull()) << j.out << j.err;
    EXPECT_FALSE(Exists(kit.logFile())) << "kitcheck wrote the log";
    EXPECT_FALSE(Exists(kit.sandbox() + "/utemp")) << "kitcheck made the temporary folder";
    for (const std::string& f : ListDir(kit.sandbox() + "/elsewhere")) {
      EXPECT_EQ(f.rfind("clean_", 0), std::string::npos) << "kitcheck wrote a clean-up script";
    }

    std::unique_ptr<Process> p(kit.Start(args, s.env));
    Outcome o = kit.Collect(*p);
    // The lines it writes on standard error (a warning the caller must see), as judged.
    std::vector<std::string> judgedLines, lines;
    for (const json::Value& line : j.doc["standardError"].items)
      judgedLines.push_back(kit.Normalise(line.text));
    for (const std::string& line : Lines(p->err())) lines.push_back(kit.Normalise(line));
    EXPECT_EQ(judgedLines, lines) << "kitcheck's console lines, then the launcher's";
    const json::Value& child = j.doc["child"];
    const std::string cwd = kit.Normalise(child["workingDirectory"].text);
    if (s.quiet) {
      // A fresh folder of the launcher's own under the temporary folder, its number drawn
      // from the system's generator.
      EXPECT_EQ(cwd, "<SANDBOX>/utemp/setup_console_uninstall_<n>");
      const std::vector<std::string> made = ListDir(kit.sandbox() + "/utemp");
      ASSERT_EQ(made.size(), 1u);
      EXPECT_TRUE(WaitForFile(kit.sandbox() + "/utemp/" + made[0] + "/touched", "", 30000))
          << "the child did not run there";
    } else {
      std::vector<std::string> want;
      for (std::size_t i = 1; i < child["argv"].items.size(); ++i) {
        want.push_back("arg[" + std::to_string(i) + "]=" + kit.Normalise(child["argv"][i].text));
      }
      want.push_back("cwd=" + cwd);
      EXPECT_EQ(o.out, want) << "the child's report against kitcheck's prediction";
    }
    const std::vector<std::string> entries = SequenceEntries(o.entries);
    EXPECT_EQ(JudgedEntries(kit, j.doc), entries) << "first kitcheck's entries, then the launcher's";
    const json::Value& cleanup = j.doc["cleanup"];
    if (!cleanup["script"].IsNull()) {
      // The number in the name is drawn anew by each run: the one script the launcher
      // wrote in that folder, its text with its own name in it.
      const std::string judged = ScriptHere(kit, cleanup["script"].text);
      const std::string folder = judged.substr(0, judged.rfind('/'));
      std::vector<std::string> written;
      for (const std::string& f : ListDir(folder))
        if (f.rfind("clean_", 0) == 0) written.push_back(f);
      ASSERT_EQ(written.size(), 1u) << "the launcher's script in " << folder;
      const std::string judgedName = judged.substr(judged.rfind('/') + 1);
      EXPECT_EQ(ReadFile(folder + "/" + written[0]),
                Mbcs::ReplaceAll(cleanup["text"].text, judgedName, written[0]))
          << "the script the launcher wrote";
    }
    bool ranThatWay = false;
    for (const std::string& e : entries) {
      ranThatWay = ranThatWay || e.rfind(std::string("INFO: ") + ScopeOfWay(child["way"].text) + "=", 0) == 0;
    }
    EXPECT_TRUE(ranThatWay) << child["way"].text;
    EXPECT_EQ(j.doc["status"]["value"].IsNull(), child["way"].text != "detached");
  }
}

// A launch that stops before any child: kitcheck tells the status the launcher then ends
// with, the line it then writes on standard error (kitcheck itself writes none) and the
// log entries it then writes.
TEST_F(KitcheckE2E, EarlyStopsAsTheLauncherStops) {
  const struct {
    const char* name;
    std::function<void(const Kit&)> layout;
    int status;
  } cases[] = {
      {"missing properties file", [](const Kit&) {}, -100},
      {"nothing configured", [](const Kit& k) { k.WriteIni("; nothing here\n"); }, -1},
      {"runaway start folder",
       [](const Kit& k) { k.WriteChildIni("startdir=<a>\n" + DoublingProperties(40)); }, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Kit kit(host_);
    c.layout(kit);
    const std::vector<std::string> args = kit.LogArgs();
    Judged j = RunKitcheck(kit, host_, host_.HostPath(kit.launcher()), args, {});
    EXPECT_EQ(j.status, 2) << j.out;
    EXPECT_TRUE(j.doc["child"].IsNull());
    EXPECT_EQ(j.doc["status"]["value"].number, c.status);
    EXPECT_EQ(j.err, "") << "kitcheck reports the line, it does not write it";
    EXPECT_FALSE(Exists(kit.logFile())) << "kitcheck wrote the log";

    std::unique_ptr<Process> p(kit.Start(args));
    Outcome o = kit.Collect(*p);
    EXPECT_EQ(o.status, c.status & 0xff);
    std::vector<std::string> judgedLines, lines;
    for (const json::Value& line : j.doc["standardError"].items)
      judgedLines.push_back(kit.Normalise(line.text));
    for (const std::string& line : Lines(p->err())) lines.push_back(kit.Normalise(line));
    EXPECT_EQ(judgedLines.size(), 1u);
    EXPECT_EQ(judgedLines, lines);
    EXPECT_EQ(JudgedEntries(kit, j.doc), SequenceEntries(o.entries));
  }
}

// A child that cannot be started: kitcheck ends with 2, names the finding and the
// launcher's status -1, and predicts the console line the launcher then writes. Under
// Wine also judged for Windows from this host, with the same finding and status.
TEST_F(KitcheckE2E, ChildThatCannotStartAsTheLauncherFails) {
  const HostTools& h = host_;
  const struct {
    const char* name;
    std::function<std::string(const Kit&)> layout;  // returns the ini
    std::string code;
    bool posixOnly = false;
  } cases[] = {
      {"program missing",
       [&](const Kit& k) {
         return "[" + h.platform + "]\nlaunchercmd=" + h.IniPath(k.dir() + "/" + h.Exe("no_such_program")) + "\n";
       },
       "program-not-found"},
      {"program is a folder",
       [&](const Kit& k) {
         std::filesystem::create_directories(k.dir() + "/" + h.Exe("folder"));
         return "[" + h.platform + "]\nlaunchercmd=" + h.IniPath(k.dir() + "/" + h.Exe("folder")) + "\n";
       },
       "program-not-executable"},
      {"program is not executable",
       [&](const Kit& k) {
         WriteFile(k.dir() + "/" + h.Exe("plain"), "not a program\n");
         return "[" + h.platform + "]\nlaunchercmd=" + h.IniPath(k.dir() + "/" + h.Exe("plain")) + "\n";
       },
       "program-not-executable"},
      {"command line too long",
       [&](const Kit& k) {
         return "[" + h.platform + "]\nlaunchercmd=" + h.IniPath(k.child()) + "\nAddtlArgs_1=<a>\n" +
                DoublingProperties(16);
       },
       "command-too-long"},
      {"no launchercmd for the section read: the first word taken for the program",
       [&](const Kit& k) {
         const std::string other = h.platform == "wx6" ? "win" : "wx6";
         return "[" + h.platform + "]\nClasspath=-cp lib/*\nMainClass=M\n[" + other + "]\nlaunchercmd=" +
                h.IniPath(k.child()) + "\n";
       },
       "launchercmd-missing"},
      {"program relative to the current folder: never beside the launcher",
       [&](const Kit& k) {
         k.MakeDir("elsewhere");
         return "[" + h.platform + "]\nlaunchercmd=./child/test_child\nstartdir=" + h.IniPath(k.sandbox() + "/elsewhere") +
                "\n";
       },
       "program-not-found"},
      // What exec refuses, from the file's first bytes (Windows: no program either).
      {"script saved with CR LF",
       [&](const Kit& k) {
         WriteFile(k.dir() + "/crlf.sh", "#!/bin/sh\r\necho hello\r\n");
         std::filesystem::permissions(k.dir() + "/crlf.sh", std::filesystem::perms::owner_all);
         return "[" + h.platform + "]\nlaunchercmd=" + h.IniPath(k.dir() + "/crlf.sh") + "\n";
       },
       "program-not-executable"},
      {"script without #!",
       [&](const Kit& k) {
         WriteFile(k.dir() + "/bare.sh", "echo hello\n");
         std::filesystem::permissions(k.dir() + "/bare.sh", std::filesystem::perms::owner_all);
         return "[" + h.platform + "]\nlaunchercmd=" + h.IniPath(k.dir() + "/bare.sh") + "\n";
       },
       "program-not-executable"},
      {"script whose interpreter is missing",
       [&](const Kit& k) {
         WriteFile(k.dir() + "/lost.sh", "#!/bin/no-such-shell\necho hello\n");
         std::filesystem::permissions(k.dir() + "/lost.sh", std::filesystem::perms::owner_all);
         return "[" + h.platform + "]\nlaunchercmd=" + h.IniPath(k.dir() + "/lost.sh") + "\n";
       },
       "program-not-executable"},
      {"a Windows program with its execute bit",
       [&](const Kit& k) {
         WriteFile(k.dir() + "/winprog", "MZ\x90");
         std::filesystem::permissions(k.dir() + "/winprog", std::filesystem::perms::owner_all);
         return "[" + h.platform + "]\nlaunchercmd=" + h.IniPath(k.dir() + "/winprog") + "\n";
       },
       "program-not-executable", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.posixOnly && h.wine) continue;
    Kit kit(h);
    kit.WriteIni(c.layout(kit));
    const std::vector<std::string> args = kit.LogArgs();
    Judged j = RunKitcheck(kit, h, h.HostPath(kit.launcher()), args, {});
    EXPECT_EQ(j.status, 2) << j.out;
    EXPECT_EQ(j.doc["status"]["value"].number, -1);
    std::vector<std::string> codes;
    for (const json::Value& f : j.doc["findings"].items) codes.push_back(f["code"].text);
    EXPECT_NE(std::find(codes.begin(), codes.end(), c.code), codes.end()) << j.out;

    std::unique_ptr<Process> p(kit.Start(args));
    Outcome o = kit.Collect(*p);
    EXPECT_EQ(o.status, 255);
    std::vector<std::string> judgedLines, lines;
    for (const json::Value& line : j.doc["standardError"].items) judgedLines.push_back(kit.Normalise(line.text));
    for (const std::string& line : Lines(p->err())) lines.push_back(kit.Normalise(line));
    EXPECT_EQ(judgedLines, lines) << "kitcheck's line against the launcher's";
    EXPECT_EQ(lines.size(), 1u);

    if (!h.wine) continue;
    const HostTools native = NativeTools();
    const EnvList hereEnv = {{"TMP", kUnset}, {"TEMP", kUnset}, {"USERPROFILE", kUnset}};
    Judged here = RunKitcheck(kit, native, kit.launcher(), args, hereEnv, WindowsHere(h));
    EXPECT_EQ(here.status, 2) << here.out;
    EXPECT_EQ(here.doc["status"]["value"].number, -1);
    std::vector<std::string> hereCodes;
    for (const json::Value& f : here.doc["findings"].items) hereCodes.push_back(f["code"].text);
    EXPECT_EQ(hereCodes, codes) << "judged here for Windows against kitcheck.exe under Wine";
  }
}

// Kits with the mistakes kitcheck finds: kitcheck names the finding, and the launcher's
// run then goes wrong the way it says: the child gets the arguments kitcheck predicted,
// among them the one that shows the mistake (or without the one that was meant).
TEST_F(KitcheckE2E, FindingsShowInTheLaunchersRun) {
  const HostTools& h = host_;
  const std::string other = h.platform == "wx6" ? "win" : "wx6";
  const struct {
    const char* name;
    std::string lines;  // after launchercmd in the host's platform section
    std::string code;
    std::string arg;    // an argument the child gets (or, with '!' first, does not get)
  } cases[] = {
      {"class path with an unquoted blank", "Classpath=-cp my lib/a.jar\nMainClass=M\n", "unquoted-blank", "my"},
      {"backslash before a closing quote", "AddtlArgs_1=\"C:\\dir\\\" next\n", "backslash-quote",
       "C:/dir\" next"},  // the quote read as a literal one (the output's separators made "/")
      {"value wrapped in quotes", "MainClass=\"M N\"\n", "quotes-removed", "N"},
      {"odd quotes in a series member", "AddtlArgs_1=-x \"y z\n", "unbalanced-quotes", "y z"},
      {"comment after a value", "MainClass=M ; the main class\n", "comment-in-value", ";"},
      {"launch key only in another platform's section", "[" + other + "]\nMainClass=M\n",
       "key-in-other-platform", "!M"},
      {"section name close to a known one", "[defualt]\nMainClass=M\n", "unknown-section", "!M"},
      {"line that looks like a section", "MainClass=D\n" + h.platform + "]\nMainClass=P\n", "section-malformed",
       "!P"},
      {"jpackage's $APPDIR left in a value", "AddtlArgs_1=$APPDIR/app.jar\n", "foreign-variable", "$APPDIR/app.jar"},
      {"Launch4j's %EXEDIR% left in a value", "AddtlArgs_1=%EXEDIR%\\app.jar\n", "foreign-variable", "%EXEDIR%"},
      {"value longer than the reader keeps", "MainClass=" + std::string(5000, 'm') + "\n", "value-too-long",
       std::string(4095, 'm')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Kit kit(h);
    kit.WriteChildIni(c.lines);
    const std::vector<std::string> args = kit.LogArgs();
    Judged j = RunKitcheck(kit, h, h.HostPath(kit.launcher()), args, {});
    EXPECT_EQ(j.status, 1) << j.out;
    bool found = false;
    for (const json::Value& f : j.doc["findings"].items) {
      if (f["code"].text != c.code) continue;
      found = true;
      EXPECT_GT(f["line"].number, 0) << "the line of the file it is about";
    }
    EXPECT_TRUE(found) << c.code << "\n" << j.out;
    ASSERT_FALSE(j.doc["child"].IsNull());

    Outcome o = kit.Run(args);
    std::vector<std::string> want;
    const json::Value& argv = j.doc["child"]["argv"];
    for (std::size_t i = 1; i < argv.items.size(); ++i) {
      want.push_back("arg[" + std::to_string(i) + "]=" + kit.Normalise(argv[i].text));
    }
    want.push_back("cwd=<KIT>");
    EXPECT_EQ(o.out, want) << "the child's arguments against kitcheck's";
    const bool absent = c.arg[0] == '!';
    const std::string arg = absent ? c.arg.substr(1) : c.arg;
    // Present: an argument starts with it (a quote left open takes the rest of the line
    // in); absent: no argument is it.
    const bool got = std::any_of(o.out.begin(), o.out.end(), [&](const std::string& line) {
      const std::size_t at = line.find("]=");
      if (at == std::string::npos) return false;
      const std::string value = line.substr(at + 2);
      return absent ? value == arg : value.rfind(arg, 0) == 0;
    });
    EXPECT_EQ(got, !absent) << arg;
  }
}

// A program path with an unquoted blank in launcherargs: Windows tries the line at every
// blank and starts the program; the POSIX launcher looks for the part before the blank and
// fails. kitcheck says which, and judged for Windows here agrees with kitcheck.exe.
TEST_F(KitcheckE2E, UnquotedProgramPathAsEachHostSearchesIt) {
  const HostTools& h = host_;
  Kit kit(h);
  const std::string program = kit.dir() + "/my app/" + h.Exe("tool");
  CopyExecutable(h.child, program);
  kit.WriteIni("[" + h.platform + "]\nlauncherargs=" + h.IniPath(program) + " x\n");
  const std::vector<std::string> args = kit.LogArgs();
  Judged j = RunKitcheck(kit, h, h.HostPath(kit.launcher()), args, {});
  std::vector<std::string> codes;
  for (const json::Value& f : j.doc["findings"].items) codes.push_back(f["code"].text);
  Outcome o = kit.Run(args);
  if (h.wine) {
    EXPECT_EQ(codes, std::vector<std::string>{"unquoted-blank"}) << j.out;
    EXPECT_EQ(j.status, 1);
    EXPECT_EQ(o.status, 0) << "started by the search at every blank";
    const HostTools native = NativeTools();
    const EnvList hereEnv = {{"TMP", kUnset}, {"TEMP", kUnset}, {"USERPROFILE", kUnset}};
    Judged here = RunKitcheck(kit, native, kit.launcher(), args, hereEnv, WindowsHere(h));
    std::vector<std::string> hereCodes;
    for (const json::Value& f : here.doc["findings"].items) hereCodes.push_back(f["code"].text);
    EXPECT_EQ(hereCodes, codes) << here.out;
    EXPECT_EQ(here.status, j.status);
    EXPECT_EQ(here.doc["child"]["argv"].Strings(), j.doc["child"]["argv"].Strings());
  } else {
    EXPECT_EQ(codes, (std::vector<std::string>{"unquoted-blank", "program-not-found"})) << j.out;
    EXPECT_EQ(j.status, 2);
    EXPECT_EQ(j.doc["status"]["value"].number, -1);
    EXPECT_EQ(o.status, 255) << "the launcher cannot start the part before the blank";
  }
}

// The example kit as shipped, with this machine's Java runtime and the wizard beside it:
// nothing to find.
TEST_F(KitcheckE2E, ExampleKitHasNoFindings) {
  if (host_.wine) GTEST_SKIP() << "the example kit names a POSIX Java runtime";
  std::string jar = E2E_EXAMPLE_JAR, java = E2E_EXAMPLE_JAVA;
  if (jar.empty() || !Exists(jar) || java.empty())
    GTEST_SKIP() << "E2E-SKIP: no JDK, the example wizard was not built";
  Kit kit(host_);
  CopyExecutable(jar, kit.dir() + "/wizard.jar");
  std::string javaHome = std::filesystem::canonical(java).parent_path().parent_path().string();
  std::string ini = ReadFile(E2E_EXAMPLE_INI);
  std::size_t at = ini.find("JAVA_HOME=");
  ini.replace(at, ini.find('\n', at) - at, "JAVA_HOME=" + javaHome);
  kit.WriteIni(ini);
  Judged j = RunKitcheck(kit, host_, kit.launcher(), {"-exitcode", "4"}, {});
  EXPECT_EQ(j.status, 0) << j.out;
  EXPECT_EQ(j.doc["findings"].items.size(), 0u);
  EXPECT_EQ(j.doc["child"]["argv"].Strings(),
            (std::vector<std::string>{javaHome + "/bin/java", "-Xmx64m", "-Dkit.version=1.0", "-cp",
                                      "wizard.jar", "ExampleWizard", "-mode", "console", "-exitcode", "4"}));
  EXPECT_EQ(j.doc["exclusion"]["idDisplay"].text, "Example Kit");
}

TEST_F(KitcheckE2E, UsageErrorsEndWith4) {
  if (host_.wine) GTEST_SKIP() << "the same code runs under Wine";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"--version"}, 0, "kitcheck " LAUNCHER_VERSION "\n", ""},
      {{"-V"}, 0, "kitcheck " LAUNCHER_VERSION "\n", ""},
      {{}, 4, "", "kitcheck: LAUNCHER is missing"},
      {{"--json"}, 4, "", "kitcheck: LAUNCHER is missing"},
      {{"--host", "mac", "x"}, 4, "", "kitcheck: --host takes windows or posix, not mac"},
      {{"--platform"}, 4, "", "kitcheck: --platform needs a value"},
      {{"--frobnicate", "x"}, 4, "", "kitcheck: unknown option --frobnicate"},
      {{"--exclude=no-such-code", "x"}, 4, "", "kitcheck: --exclude: no finding has the code no-such-code"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {KitcheckOf(host_)};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(argv.size() > 1 ? argv[1] : "no arguments");
    Process p(argv, "", {});
    EXPECT_EQ(p.Wait(), c.status);
    EXPECT_EQ(p.out(), c.out);
    EXPECT_EQ(p.err().substr(0, p.err().find('\n')), c.err);
  }
  for (const char* help : {"-h", "--help"}) {
    Process p({KitcheckOf(host_), help}, "", {});
    EXPECT_EQ(p.Wait(), 0);
    EXPECT_EQ(p.out().rfind("usage: kitcheck ", 0), 0u) << p.out();
  }
}

// Judged for Windows on this host, a kit gets the command line, argument vector, run way
// and working directory that kitcheck.exe finds for it under Wine.
TEST_F(KitcheckE2E, WindowsRulesHereMatchKitcheckExeUnderWine) {
  if (!host_.wine) GTEST_SKIP() << "runs with --host=wine";
  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(s.name);
    Kit kit(host_);
    s.layout(kit);
    const std::vector<std::string> args = Args(kit, s);
    const HostTools native = NativeTools();
    const EnvList hereEnv = Merged(s.env, {{"TMP", kUnset}, {"TEMP", kUnset}, {"USERPROFILE", kUnset}});
    Judged here = RunKitcheck(kit, native, kit.launcher(), args, hereEnv, WindowsHere(host_));
    Judged wine = RunKitcheck(kit, host_, host_.HostPath(kit.launcher()), args, s.env);
    ASSERT_FALSE(here.doc["child"].IsNull()) << here.out << here.err;
    ASSERT_FALSE(wine.doc["child"].IsNull()) << wine.out << wine.err;
    EXPECT_EQ(here.doc["host"].text, "windows");
    EXPECT_TRUE(here.doc["otherHost"].boolean);
    EXPECT_FALSE(wine.doc["otherHost"].boolean);
    for (const char* field : {"commandLine", "way", "program"}) {
      EXPECT_EQ(here.doc["child"][field].text, wine.doc["child"][field].text) << field;
    }
    // The number in the uninstall run's folder is drawn anew by each run too.
    EXPECT_EQ(kit.Normalise(here.doc["child"]["workingDirectory"].text),
              kit.Normalise(wine.doc["child"]["workingDirectory"].text));
    EXPECT_EQ(here.doc["child"]["argv"].Strings(), wine.doc["child"]["argv"].Strings());
    // The number in the script's name is drawn anew by each run.
    EXPECT_EQ(kit.Normalise(here.doc["cleanup"]["text"].text), kit.Normalise(wine.doc["cleanup"]["text"].text));
    EXPECT_EQ(here.doc["launcher"]["value"].text, wine.doc["launcher"]["value"].text);
    EXPECT_EQ(here.doc["propertiesFile"]["value"].text, wine.doc["propertiesFile"]["value"].text);
  }
}

}  // namespace
