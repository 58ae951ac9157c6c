// End-to-end tests of the log on the host chosen on the command line: a log that cannot
// be opened or written is told once on standard error, and the run goes on as if it
// could (the child's status, its output on the console).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/child/pattern.h"
#include "tests/e2e/e2e_harness.h"

using namespace e2e;

namespace {

using LogE2E = HostTest;

// The lines of standard error that tell about the log.
std::vector<std::string> LogComplaints(const std::string& err) {
  std::vector<std::string> out;
  for (const std::string& l : Lines(err)) {
    if (l.find("log file") != std::string::npos) out.push_back(l);
  }
  return out;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += "    " + l + "\n";
  return s;
}

TEST_F(LogE2E, LogThatCannotBeOpenedIsToldOnceAndTheRunGoesOn) {
  struct Case {
    const char* name;
    bool missingDrive;  // else a folder stands at the log's path
    bool noMessage;
  } cases[] = {
      {"a folder at the log's path", false, false},
      {"a folder, -nomessage", false, true},
      {"a drive that does not exist", true, false},
  };
  // (A read-only log file cannot be shown here: the tests run as root, whom neither
  // host refuses.)
  for (const Case& c : cases) {
    if (c.missingDrive && !host_.wine) continue;
    SCOPED_TRACE(c.name);
    Kit kit(host_);
    kit.WriteChildIni();
    std::string log = host_.HostPath(kit.logFile());
    if (c.missingDrive) {
      log = "Q:\\nothing\\run.log";
    } else {
      kit.MakeDir("logs/run.log");
    }
    std::vector<std::string> args = {"-applogloc", log};
    if (c.noMessage) args.push_back("-nomessage");
    std::unique_ptr<Process> p(kit.Start(args, {{"CHILD_EXIT", "7"}, {"CHILD_WRITE", "o"}}));
    EXPECT_EQ(p->Wait(), 7) << "the child's status";
    EXPECT_NE(p->out().find("cwd="), std::string::npos)
        << "the child's output reaches the console: " << p->out();
    const std::vector<std::string> told = LogComplaints(p->err());
    if (c.noMessage) {
      EXPECT_TRUE(told.empty()) << Joined(told);
      continue;
    }
    ASSERT_EQ(told.size(), 1u) << "told once:\n" << Joined(told) << "standard error:\n" << p->err();
    EXPECT_NE(told[0].find("setup_console: cannot open the log file "), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(log + ": "), std::string::npos) << "names the file: " << told[0];
  }
}

// A size limit on files (ulimit -f) that the log passes: the write fails with EFBIG, the
// launcher says so once and copies all of the child's output to the console. SIGXFSZ is
// ignored by the caller here, as it is inherited.
TEST_F(LogE2E, LogPastTheFileSizeLimitIsToldOnceAndTheConsoleGetsEverything) {
  if (host_.wine) GTEST_SKIP() << "a POSIX file size limit";
  Kit kit(host_);
  kit.WriteChildIni();
  kit.MakeDir("logs");
  const long long bytes = 300000;
  std::vector<std::string> argv = {"/bin/sh", "-c", "ulimit -f 8 && trap '' XFSZ && exec \"$@\"", "sh",
                                   kit.launcher()};
  for (const std::string& a : kit.LogArgs()) argv.push_back(a);
  EnvList env = kit.BaseEnv();
  env.push_back({"CHILD_EXIT", "7"});
  env.push_back({"CHILD_QUIET", "1"});
  env.push_back({"CHILD_BYTES", std::to_string(bytes)});
  Process p(argv, kit.caller(), env);
  EXPECT_EQ(p.Wait(), 7) << "the child's status; standard error:\n" << p.err();
  std::string want;
  const std::string block = PatternBlock();
  while (static_cast<long long>(want.size()) < bytes) want += block;
  want.resize(static_cast<std::size_t>(bytes));
  EXPECT_TRUE(p.out() == want) << "the console got " << p.out().size() << " of " << bytes << " bytes";
  const std::vector<std::string> told = LogComplaints(p.err());
  ASSERT_EQ(told.size(), 1u) << Joined(told) << p.err();
  EXPECT_NE(told[0].find("cannot write to the log file " + kit.logFile() + ": File too large"),
            std::string::npos)
      << told[0];
  struct stat st;
  ASSERT_EQ(stat(kit.logFile().c_str(), &st), 0);
  EXPECT_GT(st.st_size, 0) << "the log filled up to the limit";
}

// Launchers given one log write their child's output into it at once, each block at the
// log's end: none lands on another's bytes, so the log holds exactly what each run writes
// alone, times the runs.
TEST_F(LogE2E, LaunchersSharingOneLogNeverOverwriteEachOther) {
  // Windows puts every write through a FILE_APPEND_DATA handle at the end at once; Wine
  // finds the end and then writes, so two of its processes can write over each other.
  if (host_.wine) GTEST_SKIP() << "Wine's appends from two processes are not atomic";
  Kit kit(host_);
  kit.WriteChildIni();
  kit.MakeDir("logs");
  const EnvList env = {{"CHILD_QUIET", "1"}, {"CHILD_BYTES", std::to_string(4 << 20)}};
  {
    std::unique_ptr<Process> alone(kit.Start(kit.LogArgs(), env));
    ASSERT_EQ(alone->Wait(), 0);
  }
  const std::size_t one = ReadFile(kit.logFile()).size();
  ASSERT_GT(one, std::size_t(4 << 20));
  std::remove(kit.logFile().c_str());
  const int kRuns = 4;
  std::vector<std::unique_ptr<Process>> runs;
  for (int i = 0; i < kRuns; ++i) runs.emplace_back(kit.Start(kit.LogArgs(), env));
  for (auto& p : runs) {
    EXPECT_EQ(p->Wait(), 0);
    EXPECT_EQ(p->out().size(), std::size_t(4 << 20)) << "the console got every byte";
  }
  const std::string log = ReadFile(kit.logFile());
  EXPECT_EQ(log.size(), kRuns * one) << "no run's bytes written over another's";
  EXPECT_EQ(log.find('\0'), std::string::npos) << "no gap";
}

}  // namespace
