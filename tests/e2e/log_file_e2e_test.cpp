// End-to-end tests of the log file against what others on the machine can do to it: hold
// its lock, give it a second name, read it; and of a launcher started with its standard
// descriptors closed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/e2e_harness.h"

using namespace e2e;

namespace {

using LogFileE2E = HostTest;

// The lines of standard error that tell about the log.
std::vector<std::string> LogComplaints(const std::string& err) {
  std::vector<std::string> out;
  for (const std::string& l : Lines(err)) {
    if (l.find("log file") != std::string::npos) out.push_back(l);
  }
  return out;
}

// How many writes the run made to the log: each header and entry is one, each block of the
// child's output at least one.
std::size_t Writes(const Outcome& o) { return o.entries.size() + (o.header ? 1 : 0) + o.raw.size(); }

// Another process holds a shared flock on the log (as anyone who can open it may) for the
// whole run: the run waits for the lock once, then writes without it, instead of waiting
// about a second for every entry. Windows takes no such lock: the Windows launcher must not
// wait at all.
TEST_F(LogFileE2E, LockHeldByAnotherProcessCostsTheRunOneWaitAtMost) {
  Kit kit(host_);
  kit.WriteChildIni();
  WriteFile(kit.logFile(), "");
  const int holder = open(kit.logFile().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_SH), 0);
  const auto start = std::chrono::steady_clock::now();
  Outcome o = kit.Run(kit.LogArgs(), {{"CHILD_WRITE", "oone\\n|otwo\\n|othree\\n"}});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(holder);
  EXPECT_EQ(o.status, 0);
  std::string missing;
  EXPECT_TRUE(ContainsInOrder(o.raw, {"one", "two", "three"}, &missing))
      << "every entry written: " << missing;
  const std::size_t writes = Writes(o);
  ASSERT_GE(writes, 16u) << "enough writes to tell one wait from one per write";
  // A wait for every write would take about `writes` seconds; one wait takes one.
  EXPECT_LT(seconds, 0.4 * static_cast<double>(writes)) << writes << " writes";
}

// A log path outside the profile that is a second name (a hard link) of another file is
// refused, as a link there is: told once, the other file untouched, the run goes on. Inside
// the account's profile, where links are followed, it is written.
TEST_F(LogFileE2E, SecondNameOfAnotherFileIsRefusedOutsideTheProfile) {
  struct Case {
    const char* name;
    const char* folder;  // of the sandbox
    bool refused;
  } cases[] = {
      {"outside the profile", "logs", true},
      {"inside the profile", "home/logs", false},
  };
  for (const Case& c : cases) {
    // Under Wine the profile is the prefix's.
    if (!c.refused && host_.wine) continue;
    SCOPED_TRACE(c.name);
    Kit kit(host_);
    kit.WriteChildIni();
    const std::string victim = kit.sandbox() + "/victim.txt";
    WriteFile(victim, "victim\n");
    const std::string log = kit.MakeDir(c.folder) + "/install.log";
    ASSERT_EQ(link(victim.c_str(), log.c_str()), 0);
    std::unique_ptr<Process> p(
        kit.Start({"-applogloc", host_.HostPath(log)}, {{"CHILD_EXIT", "7"}, {"CHILD_WRITE", "osecret\\n"}}));
    EXPECT_EQ(p->Wait(), 7) << "the child's status";
    EXPECT_NE(p->out().find("secret"), std::string::npos) << "the console has the output: " << p->out();
    const std::vector<std::string> told = LogComplaints(p->err());
    if (!c.refused) {
      EXPECT_TRUE(told.empty()) << p->err();
      EXPECT_NE(ReadFile(victim).find("secret"), std::string::npos);
      continue;
    }
    EXPECT_EQ(ReadFile(victim), "victim\n") << "nothing written to the other file";
    ASSERT_EQ(told.size(), 1u) << "told once:\n" << p->err();
    EXPECT_NE(
        told[0].find("cannot open the log file " + host_.HostPath(log) + ": the file has other names too"),
        std::string::npos)
        << told[0];
  }
}

// A new log is the account's alone, whatever the caller's umask; an existing one keeps its
// mode, so that an administrator can share one log between accounts.
TEST_F(LogFileE2E, NewLogIsTheAccountsAloneAndAnExistingOneKeepsItsMode) {
  if (host_.wine) GTEST_SKIP() << "the Windows access list is read back by the unit tests";
  Kit kit(host_);
  kit.WriteChildIni();
  const std::string shared = kit.sandbox() + "/logs/shared.log";
  WriteFile(shared, "");
  ASSERT_EQ(chmod(shared.c_str(), 0664), 0);
  for (const std::string& log : {kit.logFile(), shared}) {
    std::vector<std::string> argv = {"/bin/sh",    "-c", "umask 000 && exec \"$@\"", "sh", kit.launcher(),
                                     "-applogloc", log};
    Process p(argv, kit.caller(), kit.BaseEnv());
    EXPECT_EQ(p.Wait(), 0) << p.err();
  }
  struct stat st;
  ASSERT_EQ(stat(kit.logFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(shared.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
  EXPECT_NE(ReadFile(shared).find("Launcher::main=0"), std::string::npos);
}

// Started with its standard descriptors closed, the launcher's log stays off 0, 1 and 2:
// neither the console copy of the child's output nor a line on standard error lands in it.
TEST_F(LogFileE2E, LogStaysOffTheStandardDescriptorsTheCallerClosed) {
  if (host_.wine) GTEST_SKIP() << "POSIX descriptors";
  struct Case {
    const char* name;
    bool childMissing;
  } cases[] = {{"the child's output", false}, {"a child that cannot start", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kit kit(host_);
    kit.WriteChildIni();
    if (c.childMissing) std::remove(kit.child().c_str());
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" <&- >&- 2>&-", "sh", kit.launcher()};
    for (const std::string& a : kit.LogArgs()) argv.push_back(a);
    EnvList env = kit.BaseEnv();
    env.push_back({"CHILD_QUIET", "1"});
    env.push_back({"CHILD_WRITE", "oto the console\\n"});
    Process p(argv, kit.caller(), env);
    EXPECT_EQ(p.Wait(), c.childMissing ? 255 : 0);
    Outcome o;
    kit.ReadLog(kit.logFile(), &o);
    EXPECT_TRUE(o.header);
    const std::vector<std::string> want =
        c.childMissing ? std::vector<std::string>{} : std::vector<std::string>{"to the console"};
    EXPECT_EQ(o.raw, want) << "the log holds the child's output once, and no console line";
  }
}

}  // namespace
