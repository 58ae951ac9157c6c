// End-to-end: the launcher takes an option only where it stands as an argument of its
// own. An option's name inside a longer argument (a folder, a file name, a quoted text) is
// no option: the argument reaches the child, the log or the folder as given, and the run
// keeps its way (captured unless "-noconsole" itself is given). Runs on the host chosen by
// "--host=".
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/e2e_harness.h"

using namespace e2e;

namespace {

class OptionArguments : public HostTest {};

// What the normaliser makes of an argument the child prints: slashes for backslashes.
std::string Printed(std::string a) {
  std::replace(a.begin(), a.end(), '\\', '/');
  return a;
}

TEST_F(OptionArguments, NamesInsideArgumentsReachTheChildAndTheRunStaysCaptured) {
  const HostTools& h = TheHost();
  Kit kit(h);
  kit.WriteChildIni();
  const std::vector<std::string> args = {"foo-console",  "C:\\Acme-NoConsole\\x", "-NoMessage -Autorun",
                                         "-waitforever", "x-nocleanup",           "-startdir=here"};
  Outcome o = kit.Run(Concat(kit.LogArgs(), args));
  EXPECT_EQ(o.status, 0);
  std::vector<std::string> want = {"arg[1]=-applogloc", "arg[2]=<SANDBOX>/logs/run.log"};
  for (std::size_t i = 0; i < args.size(); ++i)
    want.push_back("arg[" + std::to_string(i + 3) + "]=" + Printed(args[i]));
  want.push_back("cwd=<KIT>");
  EXPECT_EQ(o.out, want);
  EXPECT_EQ(o.raw, want) << "a captured run: the child's output is in the log";
  EXPECT_TRUE(HasScope(o.entries, "INFO: Launcher::Run::start::Run with stdout"));
}

// Values that hold an option's name: the log file, the temporary folder and the clean-up
// folder are the ones named.
TEST_F(OptionArguments, ValuesKeepTheirOptionNames) {
  const HostTools& h = TheHost();
  Kit kit(h);
  kit.WriteChildIni();
  kit.MakeDir("work");
  const std::string log = kit.sandbox() + "/logs/app-console.log";
  const std::string temp = kit.sandbox() + "/t-wait-dir";
  const std::string clean = kit.MakeDir("work/scratch-noconsole");
  std::unique_ptr<Process> p(kit.Start(
      {"-applogloc", h.HostPath(log), "-templocation", h.HostPath(temp), "-cleandir", h.HostPath(clean)}));
  EXPECT_EQ(p->Wait(), 0);
  ASSERT_TRUE(Exists(log)) << "the log is the file named";
  EXPECT_FALSE(Exists(kit.sandbox() + "/logs/app.log"));
  EXPECT_TRUE(Exists(temp)) << "the temporary folder is the one named";
  EXPECT_FALSE(Exists(kit.sandbox() + "/t-dir"));
  Outcome o;
  kit.ReadLog(log, &o);
  EXPECT_TRUE(Has(o.entries, "INFO: LRun::start::templocation=<SANDBOX>/t-wait-dir"))
      << ::testing::PrintToString(o);
  EXPECT_TRUE(Has(o.entries, "INFO: Launcher::Run::start::cleandir=<SANDBOX>/work/scratch-noconsole"))
      << ::testing::PrintToString(o);
  EXPECT_TRUE(HasScope(o.entries, "INFO: Launcher::Run::start::Run with stdout"));
}

}  // namespace
