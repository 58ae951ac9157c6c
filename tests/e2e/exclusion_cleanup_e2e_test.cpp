// End-to-end: run exclusion between launchers started together, the clean-up script's
// folder and its safety, the launcher found by PATH. "--host=native" runs the native
// launcher; "--host=wine" the Windows launcher under wine64.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

#include "guard/named_mutex.h"
#include "tests/e2e/e2e_harness.h"

using namespace e2e;

namespace {

// The clean-up scripts in a folder.
std::vector<std::string> ScriptsIn(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& f : ListDir(dir)) {
    if (f.rfind("clean_setup_console_", 0) == 0) found.push_back(dir + "/" + f);
  }
  return found;
}

// Identities of this test alone.
std::string Unique(const std::string& base) {
  static int counter = 0;
  return base + std::to_string(getpid()) + "n" + std::to_string(counter++);
}

class ExclusionCleanupE2E : public HostTest {
 protected:
  const HostTools& h() const { return TheHost(); }

  int RunScript(const std::string& script, const std::string& from, std::string* output,
                const std::vector<std::string>& cmdOptions = {}) const {
    return RunCleanScript(h(), script, from, output, {}, cmdOptions);
  }
};

// ---- Run exclusion ----

// Launchers started together, probing the same identities while nothing of the family
// runs, never take one another's probe for a running program; and a probe leaves
// nothing behind (on POSIX no lock file).
TEST_F(ExclusionCleanupE2E, LaunchersStartedTogetherNeverSeeEachOthersProbes) {
  std::vector<std::string> ids;
  for (int i = 0; i < 8; ++i) ids.push_back(Unique("par"));
  std::string list;
  for (const std::string& id : ids) list += (list.empty() ? "" : ",") + id;
  Kit kit(h());
  kit.WriteChildIni("norunwith=" + list + "\n");
  const int copies = 4;
  const int rounds = h().wine ? 5 : 40;
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::unique_ptr<Process>> started;
    for (int c = 0; c < copies; ++c) {
      const std::string log = kit.sandbox() + "/logs/run" + std::to_string(c) + ".log";
      started.emplace_back(kit.Start({"-applogloc", h().HostPath(log), "-autorun"}, {{"CHILD_QUIET", "1"}}));
    }
    for (int c = 0; c < copies; ++c) {
      const int status = started[c]->Wait();
      const std::string log = kit.sandbox() + "/logs/run" + std::to_string(c) + ".log";
      ASSERT_EQ(status, 0) << "round " << round << ", copy " << c << ": " << ReadFile(log);
    }
  }
  if (!h().wine) {
    for (const std::string& folder : {SharedRunDir(), NamedMutex::SystemLockPlaces().own.folder}) {
      for (const std::string& id : ids) {
        const std::string lock = folder + "/" + NamedMutex::LockFileName("9075CDB8-D9F1-46dc-BCBF-F7E465A9A630" + id);
        EXPECT_FALSE(Exists(lock)) << "a probe made " << lock;
      }
    }
  }
}

// Identities that are no object names as they stand (a backslash; more than MAX_PATH
// characters) are made ones the same way by every launcher: a product that holds one
// is seen by a launcher that must not run beside it.
TEST_F(ExclusionCleanupE2E, IdentitiesThatAreNoObjectNamesStillExclude) {
  for (const std::string& identity : {Unique("global\\x"), Unique("x\\y"), Unique(std::string(300, 'l'))}) {
    SCOPED_TRACE(identity.substr(0, 20));
    Kit alpha(h(), "alpha");
    alpha.WriteChildIni("id=" + identity + "\n");
    Kit beta(h(), "beta");
    beta.WriteChildIni("norunwith=" + identity + "\n[default]\nnorunwith_display_" + identity + "=Alpha\n");
    std::unique_ptr<Process> first(alpha.Start(alpha.LogArgs(), {{"CHILD_SLEEP_MS", "4000"}}));
    EXPECT_TRUE(WaitForFile(alpha.logFile(), "cwd=", 30000)) << "alpha's child did not start";
    Outcome blocked = beta.Run(Concat(beta.LogArgs(), {"-autorun"}));
    EXPECT_TRUE(first->Running()) << "alpha's child ended before beta was checked";
    Outcome ended = alpha.Collect(*first);
    EXPECT_EQ(ended.status, 0);
    EXPECT_FALSE(HasScope(ended.entries, "WARNING: MutexObj::IsRunning::mutex"));
    EXPECT_EQ(blocked.status, 183) << ::testing::PrintToString(blocked);
    EXPECT_TRUE(HasScope(blocked.entries, "WARNING: MutexObj::IsRunning"));
  }
}

// A name taken by an object of another kind (here an event that another program made)
// is a conflict: any program could otherwise switch exclusion off by making one.
TEST_F(ExclusionCleanupE2E, NameTakenByAnEventIsAConflict) {
  if (!h().wine) GTEST_SKIP() << "Windows objects";
  const std::string id = Unique("evt");
  Kit kit(h());
  kit.WriteChildIni("norunwith=" + id + "\n");
  // Beside the test child: the launcher may be the release's, which ships no helpers.
  const std::string holder = std::filesystem::path(h().child).parent_path().string() + "/mutex_holder.exe";
  ASSERT_TRUE(Exists(holder)) << holder;
  const std::string ready = kit.sandbox() + "/ready", stop = kit.sandbox() + "/stop";
  // The holder keeps its event until its standard input ends: when the test makes "stop".
  Process held({"/bin/bash", "-c",
                "(while [ ! -e \"$4\" ]; do sleep 0.2; done) | /bin/bash \"$0\" \"$1\" hold-event \"$2\" > \"$3\"",
                h().wineRun, holder, "9075CDB8-D9F1-46dc-BCBF-F7E465A9A630" + id, ready, stop},
               kit.caller(), {{"WINEPREFIX", h().winePrefix}});
  ASSERT_TRUE(WaitForFile(ready, "ready", 60000)) << ReadFile(ready);
  EXPECT_EQ(Lines(ReadFile(ready)).front(), "0") << "the event was made";
  Outcome o = kit.Run(Concat(kit.LogArgs(), {"-autorun"}));
  WriteFile(stop, "");
  held.Wait();
  EXPECT_EQ(o.status, 183) << ::testing::PrintToString(o);
  EXPECT_TRUE(HasScope(o.entries, "WARNING: MutexObj::IsRunning"));
  EXPECT_TRUE(o.out.empty()) << "no child started";
}

// ---- Clean-up of the folder named and no other ----

// An option's name inside the clean-up folder's name ("-console" in "app-console") is no
// option: the script is for the folder named, and nothing is cut out of its name.
TEST_F(ExclusionCleanupE2E, OptionNameInsideTheCleanFolderStaysInIt) {
  Kit kit(h());
  kit.WriteChildIni();
  kit.MakeDir("x/app");
  const std::string named = kit.MakeDir("x/app-console");
  Outcome o = kit.Run(Concat(kit.LogArgs(), {"-cleandir", h().HostPath(named)}), {{"CHILD_QUIET", "1"}},
                      {kit.sandbox() + "/x"});
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(Has(o.entries, "INFO: Launcher::Run::start::cleandir=<SANDBOX>/x/app-console"))
      << ::testing::PrintToString(o);
  EXPECT_FALSE(HasScope(o.entries, "WARNING: Launcher::Run::start::cleandir"));
  EXPECT_EQ(o.files, (std::vector<std::string>{"<SANDBOX>/x/app", "<SANDBOX>/x/app-console",
                                               "<SANDBOX>/x/clean_setup_console_<n>.<script>"}));
}

// A relative clean-up folder is taken against the directory the launcher was started
// in, as "-applogloc" is, not against the child's working directory (the kit), and its
// full path is logged.
TEST_F(ExclusionCleanupE2E, RelativeCleanFolderFromTheStartDirectory) {
  Kit kit(h());
  kit.WriteChildIni();
  kit.MakeDir("caller/scratch/inner");
  kit.MakeDir("kit/scratch");
  Outcome o = kit.Run(Concat(kit.LogArgs(), {"-cleandir", "scratch"}), {{"CHILD_QUIET", "1"}});
  ASSERT_EQ(o.status, 0);
  EXPECT_TRUE(Has(o.entries, "INFO: Launcher::Run::start::cleandir=<SANDBOX>/caller/scratch"))
      << ::testing::PrintToString(o);
  EXPECT_TRUE(Has(o.entries, "INFO: Launcher::Run::start::cleanroot=<SANDBOX>/caller/"));
  const std::vector<std::string> scripts = ScriptsIn(kit.caller());
  ASSERT_EQ(scripts.size(), 1u) << ::testing::PrintToString(o);
  EXPECT_TRUE(ScriptsIn(kit.dir()).empty());
  std::string output;
  RunScript(scripts[0], kit.dir(), &output);
  EXPECT_FALSE(Exists(kit.caller() + "/scratch")) << output;
  EXPECT_TRUE(Exists(kit.dir() + "/scratch")) << "the kit's scratch was removed\n" << output;
}

// Every run draws its script's number from the system's random generator: launchers
// started one after the other do not all name their first script alike.
TEST_F(ExclusionCleanupE2E, ScriptNumbersAreDrawnAtRandom) {
  Kit kit(h());
  kit.WriteChildIni();
  std::set<std::string> names;
  for (int i = 0; i < 3; ++i) {
    const std::string folder = kit.MakeDir("w" + std::to_string(i) + "/scratch");
    Outcome o = kit.Run(Concat(kit.LogArgs(), {"-cleandir", h().HostPath(folder)}), {{"CHILD_QUIET", "1"}});
    ASSERT_EQ(o.status, 0);
    const std::vector<std::string> scripts = ScriptsIn(kit.sandbox() + "/w" + std::to_string(i));
    ASSERT_EQ(scripts.size(), 1u);
    names.insert(std::filesystem::path(scripts[0]).filename().string());
  }
  EXPECT_GT(names.size(), 1u) << "the same name three times: " << *names.begin();
}

// The script names its programs by their full paths: a "ping" planted in the folder the
// script is started from is not run. And the script's own commands are not echoed.
TEST_F(ExclusionCleanupE2E, ScriptRunsNoProgramOfTheCurrentFolder) {
  if (!h().wine) GTEST_SKIP() << "cmd looks in the current folder first; sh does not";
  Kit kit(h());
  kit.WriteChildIni();
  const std::string scratch = kit.MakeDir("w/scratch");
  Outcome o = kit.Run(Concat(kit.LogArgs(), {"-cleandir", h().HostPath(scratch)}), {{"CHILD_QUIET", "1"}});
  ASSERT_EQ(o.status, 0);
  const std::vector<std::string> scripts = ScriptsIn(kit.sandbox() + "/w");
  ASSERT_EQ(scripts.size(), 1u);
  const std::string marker = kit.sandbox() + "/planted-ran";
  WriteFile(kit.caller() + "/ping.bat", "@echo x> \"" + h().HostPath(marker) + "\"\r\n");
  std::string output;
  RunScript(scripts[0], kit.caller(), &output);
  EXPECT_FALSE(Exists(marker)) << "a planted ping ran\n" << output;
  EXPECT_FALSE(Exists(scratch)) << output;
  EXPECT_EQ(output.find("rmdir"), std::string::npos) << "commands echoed:\n" << output;
}

// Under delayed expansion (cmd /v:on, or the registry's default) a "!" in the path
// would name another folder: the script switches it off for itself.
TEST_F(ExclusionCleanupE2E, ScriptIgnoresDelayedExpansion) {
  if (!h().wine) GTEST_SKIP() << "a batch file's matter";
  Kit kit(h());
  kit.WriteChildIni();
  const std::string meant = kit.MakeDir("w/k!b!t");
  const std::string other = kit.MakeDir("w/kt");
  Outcome o = kit.Run(Concat(kit.LogArgs(), {"-cleandir", h().HostPath(meant)}), {{"CHILD_QUIET", "1"}});
  ASSERT_EQ(o.status, 0);
  const std::vector<std::string> scripts = ScriptsIn(kit.sandbox() + "/w");
  ASSERT_EQ(scripts.size(), 1u) << ::testing::PrintToString(o);
  std::string output;
  RunScript(scripts[0], kit.caller(), &output, {"/v:on"});
  EXPECT_TRUE(Exists(other)) << "another folder was removed\n" << output;
  EXPECT_FALSE(Exists(meant)) << output;
}

// POSIX: ".." after a link leads where the link leads; the folder found there is the
// folder the script removes, not the one the text seems to name.
TEST_F(ExclusionCleanupE2E, DotDotAfterALinkRemovesTheFolderFound) {
  if (h().wine) GTEST_SKIP() << "POSIX links";
  Kit kit(h());
  kit.WriteChildIni();
  kit.MakeDir("x/keep");
  kit.MakeDir("a/b");
  std::filesystem::create_directory_symlink(kit.sandbox() + "/a/b", kit.sandbox() + "/x/link");
  Outcome o = kit.Run(Concat(kit.LogArgs(), {"-cleandir", kit.sandbox() + "/x/link/.."}), {{"CHILD_QUIET", "1"}});
  ASSERT_EQ(o.status, 0);
  EXPECT_TRUE(Has(o.entries, "INFO: Launcher::Run::start::cleanroot=<SANDBOX>/")) << ::testing::PrintToString(o);
  const std::vector<std::string> scripts = ScriptsIn(kit.sandbox());
  ASSERT_EQ(scripts.size(), 1u) << ::testing::PrintToString(o);
  std::string output;
  RunScript(scripts[0], kit.caller(), &output);
  EXPECT_FALSE(Exists(kit.sandbox() + "/a")) << output;
  EXPECT_TRUE(Exists(kit.sandbox() + "/x/keep")) << "the folder the text seems to name was removed\n" << output;
}

// POSIX: blanks are part of a name. A folder named with a blank at its end is that
// folder or nothing, never the one without the blank.
TEST_F(ExclusionCleanupE2E, TrailingBlankNamesAnotherFolder) {
  if (h().wine) GTEST_SKIP() << "Windows drops blanks at the end of a name";
  Kit kit(h());
  kit.WriteChildIni();
  kit.MakeDir("w/dir");
  kit.MakeDir("w/dir ");
  Outcome o = kit.Run(Concat(kit.LogArgs(), {"-cleandir", kit.sandbox() + "/w/dir "}), {{"CHILD_QUIET", "1"}},
                      {kit.sandbox() + "/w"});
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(HasScope(o.entries, "WARNING: Launcher::Run::start::cleandir")) << ::testing::PrintToString(o);
  EXPECT_EQ(o.files, (std::vector<std::string>{"<SANDBOX>/w/dir", "<SANDBOX>/w/dir "})) << "no script";
}

// A clean folder that is itself a link gets no script: when the script ran, the path
// would be resolved again.
TEST_F(ExclusionCleanupE2E, CleanFolderThatIsALinkGetsNoScript) {
  if (h().wine) GTEST_SKIP() << "Wine shows no reparse points; the decision is tested with the host's answer put in";
  Kit kit(h());
  kit.WriteChildIni();
  kit.MakeDir("target/inner");
  kit.MakeDir("w");
  std::filesystem::create_directory_symlink(kit.sandbox() + "/target", kit.sandbox() + "/w/link");
  Outcome o = kit.Run(Concat(kit.LogArgs(), {"-cleandir", kit.sandbox() + "/w/link"}), {{"CHILD_QUIET", "1"}},
                      {kit.sandbox() + "/w"});
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(Has(o.entries, "WARNING: Run::CreateCleanProc::link=<SANDBOX>/w/link")) << ::testing::PrintToString(o);
  EXPECT_EQ(o.files, std::vector<std::string>{"<SANDBOX>/w/link"}) << "no script";
}

// ---- The launcher found by PATH ----

// Started by a bare name, the launcher takes a PATH entry for itself only when it is the
// very program running: another kit earlier in PATH is not read, its child not run.
TEST_F(ExclusionCleanupE2E, BareNameFindsTheRunningLauncherNotAnotherKitInPath) {
  if (h().wine) GTEST_SKIP() << "Windows asks the system for the program's own path";
  Kit mine(h(), "mine");
  mine.WriteChildIni("AddtlArgs_1=from-mine-ini\n");
  Kit other(h(), "other");
  other.WriteChildIni("AddtlArgs_1=from-other-ini\n");
  EnvList env = mine.BaseEnv();
  env.push_back({"PATH", other.dir() + ":" + mine.dir() + ":/usr/bin:/bin"});
  Process p({"/bin/bash", "-c", "exec -a setup_console \"$0\" \"$@\"", mine.launcher(), "-applogloc",
             mine.logFile()},
            mine.caller(), env);
  ASSERT_EQ(p.Wait(), 0) << p.out() << p.err();
  EXPECT_NE(p.out().find("from-mine-ini"), std::string::npos) << p.out();
  EXPECT_EQ(p.out().find("from-other-ini"), std::string::npos) << "the other kit's child ran\n" << p.out();
}

}  // namespace
