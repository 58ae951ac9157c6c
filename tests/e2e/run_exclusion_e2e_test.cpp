// End-to-end: run exclusion that holds wherever the launcher runs. Copies of a
// single-instance kit started at once, two kits that list each other, and on POSIX a
// holder seen whatever the prober's environment, from another pid namespace and on a
// btrfs subvolume, a probe that cannot decide, and a launcher started with its standard
// descriptors closed. "--host=native" runs the native launcher; "--host=wine" the Windows
// launcher under wine64.
#include <gtest/gtest.h>

#include <iconv.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "guard/named_mutex.h"
#include "tests/e2e/e2e_harness.h"

using namespace e2e;

namespace {

const std::string kPrefix = "9075CDB8-D9F1-46dc-BCBF-F7E465A9A630";

// Identities of this test alone.
std::string Unique(const std::string& base) {
  static int counter = 0;
  return base + std::to_string(getpid()) + "r" + std::to_string(counter++);
}

class RunExclusionE2E : public HostTest {
 protected:
  const HostTools& h() const { return TheHost(); }

  // The launcher of the kit started behind a command (a shell, unshare), with the kit's
  // environment and the changes given.
  static Process* StartBehind(const Kit& kit, const std::vector<std::string>& front,
                              const std::vector<std::string>& args, const EnvList& changes = {}) {
    std::vector<std::string> argv = front;
    argv.push_back(kit.launcher());
    argv.insert(argv.end(), args.begin(), args.end());
    EnvList env = kit.BaseEnv();
    for (const auto& kv : changes) {
      auto it = std::find_if(env.begin(), env.end(), [&](const auto& p) { return p.first == kv.first; });
      if (it != env.end()) it->second = kv.second; else env.push_back(kv);
    }
    return new Process(argv, kit.caller(), env);
  }

  // Whether this machine lets the tests run that command (root: namespaces, mounts).
  static bool Allowed(const std::vector<std::string>& command) {
    Process p(command, "/", {});
    return p.Wait(20000) == 0;
  }

  // A kit that holds its identity while its child runs (sleepMs), already holding.
  static std::unique_ptr<Process> Holder(const Kit& kit, int sleepMs, const EnvList& env = {}) {
    EnvList all = env;
    all.push_back({"CHILD_SLEEP_MS", std::to_string(sleepMs)});
    std::unique_ptr<Process> p(kit.Start(kit.LogArgs(), all));
    EXPECT_TRUE(WaitForFile(kit.logFile(), "cwd=", 60000)) << "the holder's child did not start";
    return p;
  }
};

// ---- Single instance and families started together ----

// Copies of a kit that lists its own identity, started at once: exactly one runs its
// child, every other ends with 183 (the probe's answer comes before the own mutex is
// made; the creation's "it existed" decides).
TEST_F(RunExclusionE2E, CopiesOfASingleInstanceKitStartedTogetherRunOneChild) {
  const int copies = 8;
  const int rounds = h().wine ? 1 : 3;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string id = Unique("single");
    Kit kit(h());
    kit.WriteChildIni("id=" + id + "\nnorunwith=" + id + "\n");
    std::vector<std::unique_ptr<Process>> started;
    for (int c = 0; c < copies; ++c) {
      const std::string log = kit.sandbox() + "/logs/run" + std::to_string(c) + ".log";
      // Long enough for every copy to have started while the first one's child runs.
      started.emplace_back(kit.Start({"-applogloc", h().HostPath(log), "-autorun"},
                                     {{"CHILD_QUIET", "1"}, {"CHILD_SLEEP_MS", h().wine ? "8000" : "3000"}}));
    }
    int ran = 0, refused = 0;
    std::string statuses;
    for (int c = 0; c < copies; ++c) {
      const int status = started[c]->Wait(120000);
      statuses += " " + std::to_string(status);
      if (status == 0) ++ran;
      if (status == 183) ++refused;
    }
    EXPECT_EQ(ran, 1) << "statuses:" << statuses;
    EXPECT_EQ(refused, copies - 1) << "statuses:" << statuses;
  }
}

// Two kits that list each other, started at once: at most one runs (both may stop),
// since each looks at the other once more after it has made its own mutex.
TEST_F(RunExclusionE2E, KitsThatListEachOtherStartedTogetherNeverBothRun) {
  const int rounds = h().wine ? 2 : 12;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string a = Unique("famA"), b = Unique("famB");
    Kit alpha(h(), "alpha");
    alpha.WriteChildIni("id=" + a + "\nnorunwith=" + b + "\n");
    Kit beta(h(), "beta");
    beta.WriteChildIni("id=" + b + "\nnorunwith=" + a + "\n");
    const EnvList env = {{"CHILD_QUIET", "1"}, {"CHILD_SLEEP_MS", h().wine ? "4000" : "600"}};
    std::unique_ptr<Process> first(alpha.Start(Concat(alpha.LogArgs(), {"-autorun"}), env));
    std::unique_ptr<Process> second(beta.Start(Concat(beta.LogArgs(), {"-autorun"}), env));
    const int sa = first->Wait(120000), sb = second->Wait(120000);
    EXPECT_TRUE(sa == 0 || sa == 183) << sa;
    EXPECT_TRUE(sb == 0 || sb == 183) << sb;
    EXPECT_FALSE(sa == 0 && sb == 0) << "both ran\n" << ReadFile(alpha.logFile()) << ReadFile(beta.logFile());
  }
}

// ---- kitcheck names a double-byte identity's mutex as the launcher does ----

// Text of code page 932 as UTF-8, which Wine turns back into those bytes for a Windows
// program's arguments in a Japanese locale.
std::string Utf8FromCp932(const std::string& text) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  std::string in = text, out(text.size() * 4, '\0');
  char* from = in.data();
  char* to = out.data();
  std::size_t left = in.size(), room = out.size();
  const bool done = iconv(cd, &from, &left, &to, &room) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  return done ? out.substr(0, out.size() - room) : std::string();
}

// Judged for Windows from this host with the Japanese code page (--codepage 932), a kit
// whose identity holds double-byte characters (one with a "\\" trail byte, one with a
// capital as its trail byte) gets the name that the Windows launcher of a Japanese locale
// holds: a probe of the name kitcheck shows finds the running launcher.
TEST_F(RunExclusionE2E, KitcheckShowsTheNameADoubleByteLauncherHolds) {
  if (!h().wine) GTEST_SKIP() << "a Windows code page";
  const EnvList japanese = {{"LANG", "ja_JP.UTF-8"}, {"LC_ALL", kUnset}, {"LC_CTYPE", kUnset}};
  {
    Process probe({"/usr/bin/locale", "-a"}, "/", {});
    probe.Wait();
    if (probe.out().find("ja_JP.utf8") == std::string::npos)
      GTEST_SKIP() << "no ja_JP.UTF-8 locale here (scripts/setup.sh makes it)";
  }
  // "a", KATAKANA SO (0x83 0x5C), "B", KATAKANA A (0x83 0x41).
  const std::string id = "a\x83\x5C" "B\x83\x41" + Unique("k");
  Kit kit(h());
  kit.WriteChildIni("id=" + id + "\n");
  EnvList holderEnv = japanese;
  holderEnv.push_back({"CHILD_SLEEP_MS", "8000"});
  std::unique_ptr<Process> held(kit.Start(kit.LogArgs(), holderEnv));
  ASSERT_TRUE(WaitForFile(kit.logFile(), "cwd=", 60000)) << "the holder's child did not start";

  const HostTools native = NativeTools();
  const std::string kitcheck = native.launcher.substr(0, native.launcher.rfind('/') + 1) + "kitcheck";
  std::vector<std::string> judge = {kitcheck, "--host", "windows", "--codepage", "932"};
  if (!h().platform.empty()) judge.insert(judge.end(), {"--platform", h().platform});
  judge.push_back(kit.launcher());
  Process judged(judge, kit.caller(), {});
  judged.Wait();
  std::string shown;
  for (const std::string& line : Lines(judged.out())) {
    if (line.rfind("  own mutex", 0) == 0) {
      const std::size_t start = line.find(kPrefix);
      if (start != std::string::npos) shown = line.substr(start, line.find(' ', start) - start);
    }
  }
  EXPECT_EQ(shown, kPrefix + "a\x83\x5C" "b\x83\x41" + id.substr(6)) << judged.out();

  const std::string holder = std::filesystem::path(h().child).parent_path().string() + "/mutex_holder.exe";
  ASSERT_TRUE(Exists(holder)) << holder;
  EnvList probeEnv = japanese;
  probeEnv.push_back({"WINEPREFIX", h().winePrefix});
  Process probe({"/bin/bash", h().wineRun, holder, "probe", Utf8FromCp932(shown)}, kit.caller(), probeEnv);
  probe.Wait();
  EXPECT_EQ(Lines(probe.out()), std::vector<std::string>{"183"}) << "the name kitcheck shows is not held";
  EXPECT_TRUE(held->Running());
  held->Wait();
}

// ---- POSIX: where the locks are, and who sees them ----

// The lock folder follows the account, never the environment: a holder started in a
// login session and a prober started by cron, env -i, su or a service of the same user
// see each other.
TEST_F(RunExclusionE2E, HolderSeenWhateverTheProbersEnvironment) {
  if (h().wine) GTEST_SKIP() << "POSIX lock folders";
  const std::string id = Unique("env");
  Kit alpha(h(), "alpha");
  alpha.WriteChildIni("id=" + id + "\n");
  const std::string runtime = alpha.MakeDir("run");
  chmod(runtime.c_str(), 0700);
  std::unique_ptr<Process> held = Holder(alpha, 4000, {{"XDG_RUNTIME_DIR", runtime}});
  Kit beta(h(), "beta");
  beta.WriteChildIni("norunwith=" + id + "\n");
  const std::string other = beta.MakeDir("elsewhere");
  const EnvList cases[] = {
      {{"XDG_RUNTIME_DIR", kUnset}},
      {{"XDG_RUNTIME_DIR", kUnset}, {"HOME", other}, {"TMPDIR", other}, {"TMP", other}},
      {{"XDG_RUNTIME_DIR", other}},
  };
  for (const EnvList& env : cases) {
    SCOPED_TRACE(env.size());
    std::remove(beta.logFile().c_str());
    Outcome o = beta.Run(Concat(beta.LogArgs(), {"-autorun"}), env);
    EXPECT_EQ(o.status, 183) << ::testing::PrintToString(o);
  }
  EXPECT_TRUE(held->Running()) << "the holder ended before every prober was checked";
  held->Wait();
}

// The probe asks the lock file itself: a holder is seen from another pid namespace (a
// container sharing the folder, whose /proc lists none of the holder's locks). Needs
// root; skipped with a line without it.
TEST_F(RunExclusionE2E, HolderSeenFromAnotherPidNamespace) {
  if (h().wine) GTEST_SKIP() << "POSIX namespaces";
  if (!Allowed({"/usr/bin/unshare", "-p", "-f", "--mount-proc", "/bin/true"}))
    GTEST_SKIP() << "unshare -p -f --mount-proc is not allowed here (needs root)";
  const std::string id = Unique("pidns");
  Kit alpha(h(), "alpha");
  alpha.WriteChildIni("id=" + id + "\n");
  Kit beta(h(), "beta");
  beta.WriteChildIni("norunwith=" + id + "\n");
  std::unique_ptr<Process> held = Holder(alpha, 4000);
  std::unique_ptr<Process> probe(
      StartBehind(beta, {"/usr/bin/unshare", "-p", "-f", "--mount-proc"}, Concat(beta.LogArgs(), {"-autorun"})));
  Outcome o = beta.Collect(*probe);
  EXPECT_EQ(o.status, 183) << ::testing::PrintToString(o) << probe->err();
  held->Wait();
}

// The probe asks the lock file itself: a holder is seen on a btrfs subvolume, whose
// files stat names with the subvolume's device where the kernel's list of locks names the
// file system's. A file system on a loop device, mounted with a subvolume laid over the
// account's lock folder (the runtime folder on it too) in a mount namespace of its own, so
// that nothing of it reaches the machine. Needs root, mkfs.btrfs, the kernel's btrfs and a
// loop device; skipped with a line without them.
TEST_F(RunExclusionE2E, HolderSeenOnABtrfsSubvolume) {
  if (h().wine) GTEST_SKIP() << "POSIX file systems";
  if (geteuid() != 0 || !Allowed({"/usr/bin/unshare", "-m", "/bin/true"}))
    GTEST_SKIP() << "needs root to mount in a namespace of its own (unshare -m)";
  auto find = [](const std::string& name) {
    for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
      if (Exists(dir + name)) return dir + name;
    }
    return std::string();
  };
  const std::string mkfs = find("mkfs.btrfs"), btrfs = find("btrfs");
  if (mkfs.empty() || btrfs.empty()) GTEST_SKIP() << "no mkfs.btrfs or btrfs here (scripts/setup.sh installs btrfs-progs)";
  struct utsname system;
  uname(&system);
  if (ReadFile("/proc/filesystems").find("\tbtrfs\n") == std::string::npos &&
      !Exists(std::string("/lib/modules/") + system.release + "/kernel/fs/btrfs"))
    GTEST_SKIP() << "the kernel has no btrfs";
  if (!Exists("/dev/loop-control")) GTEST_SKIP() << "no loop devices (/dev/loop-control)";

  const std::string id = Unique("btrfs");
  Kit alpha(h(), "alpha");
  alpha.WriteChildIni("id=" + id + "\n");
  Kit beta(h(), "beta");
  beta.WriteChildIni("norunwith=" + id + "\n");
  // mkfs.btrfs needs about 110 MB; the file stays sparse.
  const std::string image = alpha.sandbox() + "/btrfs.img", mount = alpha.MakeDir("mnt");
  WriteFile(image, "");
  std::filesystem::resize_file(image, 120u << 20);
  {
    Process made({mkfs, "-q", image}, "/", {});
    ASSERT_EQ(made.Wait(30000), 0) << made.err();
  }
  const std::string own = NamedMutex::SystemLockPlaces().own.folder;
  mkdir(own.c_str(), 0700);
  // The holder's child runs while the prober starts; the holder must still hold then.
  const std::string script =
      "set -e\n"
      "btrfs=$1 image=$2 mnt=$3 own=$4 holder=$5 holderLog=$6 prober=$7 proberLog=$8\n"
      "mount -o loop \"$image\" \"$mnt\"\n"
      "\"$btrfs\" -q subvolume create \"$mnt/locks\"\n"
      "mkdir -m 700 \"$mnt/locks/own\" \"$mnt/locks/run\"\n"
      "mount --bind \"$mnt/locks/own\" \"$own\"\n"
      "export XDG_RUNTIME_DIR=\"$mnt/locks/run\"\n"
      "CHILD_SLEEP_MS=2000 \"$holder\" -applogloc \"$holderLog\" >/dev/null &\n"
      "held=$!\n"
      "tries=0\n"
      "until grep -q cwd= \"$holderLog\" 2>/dev/null; do\n"
      "  tries=$((tries + 1)); [ $tries -lt 200 ] || { echo 'the holder did not start'; exit 1; }\n"
      "  sleep 0.05\n"
      "done\n"
      "set +e\n"
      "CHILD_QUIET=1 \"$prober\" -applogloc \"$proberLog\" -autorun\n"
      "echo \"prober: $?\"\n"
      "kill -0 $held && echo 'holder: running'\n"
      "wait $held\n";
  Process run({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, "sh", btrfs, image, mount, own, alpha.launcher(),
               alpha.logFile(), beta.launcher(), beta.logFile()},
              alpha.caller(), alpha.BaseEnv());
  ASSERT_EQ(run.Wait(30000), 0) << run.out() << run.err();
  EXPECT_EQ(Lines(run.out()), (std::vector<std::string>{"prober: 183", "holder: running"}))
      << run.err() << ReadFile(beta.logFile());
}

// A run as root sees every account's holders, as an elevated Windows launcher sees its
// session's mutexes: a product that another account runs keeps it from starting. Needs
// root and setpriv; skipped with a line without them.
TEST_F(RunExclusionE2E, RootSeesAnotherAccountsHolder) {
  if (h().wine) GTEST_SKIP() << "POSIX accounts";
  const std::vector<std::string> nobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  if (geteuid() != 0 || !Allowed(Concat(nobody, {"/bin/true"})))
    GTEST_SKIP() << "needs root and setpriv to run a holder as another account";
  const std::string id = Unique("acct");
  Kit alpha(h(), "alpha");
  alpha.WriteChildIni("id=" + id + "\n");
  // The other account reads the kit and writes its log and folders in the sandbox.
  namespace fs = std::filesystem;
  fs::permissions(alpha.sandbox(), fs::perms::all);
  for (const auto& e : fs::recursive_directory_iterator(alpha.sandbox())) fs::permissions(e.path(), fs::perms::all);
  std::unique_ptr<Process> held(StartBehind(alpha, nobody, alpha.LogArgs(), {{"CHILD_SLEEP_MS", "4000"}}));
  ASSERT_TRUE(WaitForFile(alpha.logFile(), "cwd=", 30000)) << "the other account's child did not start\n"
                                                           << ReadFile(alpha.logFile());
  Kit beta(h(), "beta");
  beta.WriteChildIni("norunwith=" + id + "\n");
  Outcome o = beta.Run(Concat(beta.LogArgs(), {"-autorun"}));
  EXPECT_EQ(o.status, 183) << ::testing::PrintToString(o);
  EXPECT_TRUE(held->Running());
  held->Wait();
}

// A probe that cannot decide (here: a folder where the lock file would be) is logged and
// told once on standard error with the identity and the reason; the run goes on.
// "-nomessage" silences the line, never the log.
TEST_F(RunExclusionE2E, ProbeThatCannotDecideIsToldOnStandardError) {
  if (h().wine) GTEST_SKIP() << "a POSIX lock folder's state";
  const std::string id = Unique("undecided");
  const NamedMutex::LockPlaces places = NamedMutex::SystemLockPlaces();
  mkdir(places.own.folder.c_str(), 0700);
  const std::string blocked = places.own.folder + "/" + NamedMutex::LockFileName(kPrefix + id);
  ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0) << blocked;
  Kit kit(h());
  kit.WriteChildIni("norunwith=" + id + "\n");
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet);
    std::remove(kit.logFile().c_str());
    std::vector<std::string> args = Concat(kit.LogArgs(), {"-autorun"});
    if (quiet) args.push_back("-nomessage");
    std::unique_ptr<Process> p(kit.Start(args, {{"CHILD_QUIET", "1"}}));
    Outcome o = kit.Collect(*p);
    EXPECT_EQ(o.status, 0) << "the run goes on";
    EXPECT_TRUE(HasScope(o.entries, "WARNING: MutexObj::IsRunning::mutex")) << ::testing::PrintToString(o);
    const std::string line = "setup_console: cannot tell whether " + id + " is running, going on as if it were not: ";
    if (quiet) {
      EXPECT_EQ(p->err(), "");
    } else {
      EXPECT_EQ(p->err().rfind(line, 0), 0u) << p->err();
      EXPECT_EQ(Lines(p->err()).size(), 1u) << "once\n" << p->err();
    }
  }
  rmdir(blocked.c_str());
}

// Started with its standard descriptors closed, the launcher keeps its lock folders and
// lock files above them: the child's output, which a captured run copies to the
// launcher's standard output, never lands in a lock file.
TEST_F(RunExclusionE2E, ClosedStandardDescriptorsNeverReachALockFile) {
  if (h().wine) GTEST_SKIP() << "POSIX descriptors";
  const std::string id = Unique("closed"), other = Unique("other");
  const NamedMutex::LockPlaces places = NamedMutex::SystemLockPlaces();
  Kit kit(h());
  kit.WriteChildIni("id=" + id + "\nnorunwith=" + other + "\n");
  std::unique_ptr<Process> p(StartBehind(kit, {"/bin/sh", "-c", "exec \"$0\" \"$@\" <&- >&- 2>&-"}, kit.LogArgs(),
                                         {{"CHILD_WRITE", "oto standard output\\n|eto standard error\\n"}}));
  p->Wait();
  EXPECT_NE(ReadFile(kit.logFile()).find("to standard output"), std::string::npos) << "the child ran";
  int seen = 0;
  for (const std::string& folder : {places.own.folder, SharedRunDir()}) {
    const std::string lock = folder + "/" + NamedMutex::LockFileName(kPrefix + id);
    if (!Exists(lock)) continue;
    ++seen;
    EXPECT_EQ(ReadFile(lock), "") << lock;
  }
  EXPECT_GT(seen, 0) << "no lock file held";
}

}  // namespace
