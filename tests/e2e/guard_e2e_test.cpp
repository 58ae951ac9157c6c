// End-to-end: the clean-up script the built launcher writes, run as its user runs it,
// and the child's output in the log, byte for byte. "--host=native" runs the native
// launcher; "--host=wine" the Windows launcher under wine64, in a locale whose ANSI and
// OEM code pages differ (1252 and 437).
#include <gtest/gtest.h>

#include "tests/e2e/e2e_harness.h"

using namespace e2e;

namespace {

// UTF-8 file names reach Windows programs in the ANSI code page only in a UTF-8 locale.
const EnvList kLocale = {{"LANG", "C.UTF-8"}, {"LC_ALL", kUnset}};

class GuardE2E : public HostTest {
 protected:
  // The kit's properties: the built child, named by a path outside the kit (whose
  // name need not be ANSI text in the file).
  static void WriteIni(const Kit& kit) {
    kit.WriteIni("[" + TheHost().platform + "]\nlaunchercmd=" + TheHost().IniPath(TheHost().child) + "\n");
  }

  // The one clean-up script in a folder; empty when there is none.
  static std::string ScriptIn(const std::string& dir) {
    std::string found;
    for (const std::string& f : ListDir(dir)) {
      if (f.rfind("clean_setup_console_", 0) == 0) {
        EXPECT_TRUE(found.empty()) << "a second script: " << f;
        found = dir + "/" + f;
      }
    }
    return found;
  }

  // A clean-up script run from a folder as its user would, in the tests' locale.
  static int RunScript(const std::string& script, const std::string& from, std::string* output) {
    return RunCleanScript(TheHost(), script, from, output, kLocale);
  }
};

// A kit whose folder name cmd reads differently in the OEM code page, "-cleandir" with
// a path to its "kit2" relative to the folder the launcher is started from, which holds
// a "kit2" of its own, and the script started from there: the kit's folder goes, the
// other stays.
TEST_F(GuardE2E, CleanupScriptRemovesTheFolderMeantWhereverItIsStarted) {
  const std::string kitName = "kit\xc3\xb6\xc3\xbc";
  Kit kit(TheHost(), kitName);
  WriteIni(kit);
  const std::string meant = kit.dir() + "/kit2";
  const std::string other = kit.caller() + "/kit2";
  for (const std::string& d : {meant + "/inner", other}) kit.MakeDir(d.substr(kit.sandbox().size() + 1));
  WriteFile(meant + "/inner/f", "x");

  const std::string sep = TheHost().wine ? "\\" : "/";
  Outcome o = kit.Run(Concat(kit.LogArgs(), {"-cleandir", ".." + sep + kitName + sep + "kit2"}), kLocale);
  ASSERT_EQ(o.status, 0) << ::testing::PrintToString(o);
  const std::string script = ScriptIn(kit.dir());
  ASSERT_FALSE(script.empty()) << ::testing::PrintToString(o);
  EXPECT_TRUE(HasScope(o.entries, "INFO: Launcher::Run::start::cleanup"));
  EXPECT_TRUE(Exists(meant)) << "the launcher does not run the script";

  std::string output;
  RunScript(script, kit.caller(), &output);
  EXPECT_FALSE(Exists(meant)) << output;
  EXPECT_TRUE(Exists(other)) << "another folder's kit2 was removed\n" << output;
  EXPECT_FALSE(Exists(script)) << output;
  EXPECT_TRUE(Exists(kit.launcher()));
}

// A folder written with "." and "..": the script removes the folder they lead to.
TEST_F(GuardE2E, CleanupOfAFolderWrittenWithDots) {
  Kit kit(TheHost());
  WriteIni(kit);
  const std::string work = kit.MakeDir("work");
  kit.MakeDir("work/scratch/sub");
  kit.MakeDir("work/keep");
  const std::string sep = TheHost().wine ? "\\" : "/";
  const std::string written = TheHost().HostPath(work) + sep + "." + sep + "scratch" + sep + "sub" + sep + "..";

  Outcome o = kit.Run(Concat(kit.LogArgs(), {"-cleandir", written}), kLocale);
  ASSERT_EQ(o.status, 0) << ::testing::PrintToString(o);
  EXPECT_TRUE(Has(o.entries, "INFO: Launcher::Run::start::cleanroot=<SANDBOX>/work/"));
  const std::string script = ScriptIn(work);
  ASSERT_FALSE(script.empty()) << ::testing::PrintToString(o);

  std::string output;
  RunScript(script, kit.caller(), &output);
  EXPECT_EQ(ListDir(work), std::vector<std::string>{"keep"}) << output;
}

// The child's bytes stand in the log as it wrote them: no line end added or changed.
TEST_F(GuardE2E, ChildOutputKeptVerbatimInTheLog) {
  Kit kit(TheHost());
  WriteIni(kit);
  const std::string bytes = "a\nb\r\nc\r\r\n\nd";
  Outcome o = kit.Run(kit.LogArgs(), {{"CHILD_QUIET", "1"}, {"CHILD_WRITE", "oa\\nb\\r\\nc\\r\\r\\n\\nd"}});
  ASSERT_EQ(o.status, 0) << ::testing::PrintToString(o);
  const std::string log = ReadFile(kit.logFile());
  const std::string entry = std::string("INFO: ExeProc::ReadFromPipe=Standard output") + TheHost().LineEnd();
  EXPECT_NE(log.find(entry + bytes), std::string::npos) << ::testing::PrintToString(log);
  EXPECT_NE(log.find("INFO: Launcher::main=0" + std::string(TheHost().LineEnd())), std::string::npos);
}

}  // namespace
