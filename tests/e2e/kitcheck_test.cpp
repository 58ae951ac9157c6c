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
    out.push_back(kit.Normalise(e["level"].text + " " + e["scope"].text + "=" + e["value"].text));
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
      {"an uninstall run in the temporary folder",
       [](const Kit& k) { k.WriteChildIni("AddtlArgs_1=-jar\nAddtlArgs_2=tools/Uninstall.JAR\n"); },
       {"-templocation", "UTEMP", "-cleandir", "ELSEWHERE"},
       {{"CHILD_QUIET", "1"}, {"CHILD_TOUCH", "touched"}},
       true},
  };
}

class KitcheckE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = TheHost();
    std::string missing = Missing(host_);
    if (!missing.empty()) GTEST_SKIP() << "E2E-SKIP: " << host_.name << " host not built (" << missing << ")";
    ASSERT_TRUE(Exists(KitcheckOf(host_))) << "no kitcheck beside the launcher: " << KitcheckOf(host_);
  }

  std::vector<std::string> Args(const Kit& kit, const Scenario& s) const {
    std::vector<std::string> args = kit.LogArgs();
    for (std::string a : WithElsewhere(kit, s.args))
      args.push_back(a == "CHILD" ? host_.HostPath(kit.child()) : a);
    return args;
  }

  HostTools host_;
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

    Outcome o = kit.Run(args, s.env);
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

TEST_F(KitcheckE2E, UsageErrorsEndWith2) {
  if (host_.wine) GTEST_SKIP() << "the same code runs under Wine";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"--version"}, 0, "kitcheck " LAUNCHER_VERSION "\n", ""},
      {{}, 2, "", "kitcheck: LAUNCHER is missing"},
      {{"--json"}, 2, "", "kitcheck: LAUNCHER is missing"},
      {{"--host", "mac", "x"}, 2, "", "kitcheck: --host takes windows or posix, not mac"},
      {{"--platform"}, 2, "", "kitcheck: --platform needs a value"},
      {{"--platform", "x64", "x"}, 2, "", "kitcheck: --platform takes wx6 or win, not x64"},
      {{"--frobnicate", "x"}, 2, "", "kitcheck: unknown option --frobnicate"},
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
    Judged here = RunKitcheck(kit, native, kit.launcher(), args, hereEnv, {"--host", "windows"});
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
