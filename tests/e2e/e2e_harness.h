// Running the built launcher as a user would: copied into a kit folder under the name
// setup_console, beside its properties file, with a child program that reports what it
// was given. One harness for both hosts: the native launcher, and a Windows launcher
// under Wine (x64, or x86 on 64-bit or 32-bit Windows). Results are normalised (kit paths, separators, line ends, time lines)
// so that the two hosts can be held to the same expectations and to each other.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_support.h"

namespace e2e {

// Where the programs of one host are and how paths look to them.
struct HostTools {
  std::string name;      // "native" or "wine"
  bool wine = false;
  std::string launcher;  // the built launcher
  std::string child;     // the built test child
  std::string wineRun;   // scripts/wine-run.sh
  std::string winePrefix;
  // The platform tag the launcher must name on this host, as the run tells it; also the
  // section its kits are written under.
  std::string platform;

  std::string Exe(const std::string& base) const { return wine ? base + ".exe" : base; }
  // A Unix path as the launcher sees it: unchanged natively, Z:\... under Wine.
  std::string HostPath(const std::string& unixPath) const;
  // The same with forward slashes (Z:/... under Wine), as written in a properties file.
  std::string IniPath(const std::string& unixPath) const;
  // The host's line end in the files a user of that host writes.
  const char* LineEnd() const { return wine ? "\r\n" : "\n"; }
};

HostTools NativeTools();
// The Windows launcher of the run: its build's bin/ folder (LAUNCHER_TEST_WINDOWS_BIN, else
// the x64 build's), its prefix (WINEPREFIX, else the x64 build's) and its platform
// (LAUNCHER_TEST_PLATFORM; empty when the run names none).
HostTools WineTools();
// The host this test program runs its tests on, chosen by main from its arguments.
HostTools& TheHost();
// Empty when the host's programs are all there; otherwise what is missing.
std::string Missing(const HostTools& host);

using testing_support::TempDir;

// Environment changes for a started program; the value kUnset removes a variable.
using EnvList = std::vector<std::pair<std::string, std::string>>;
extern const char* const kUnset;
// The private runtime folder that all launchers started here share: the place of the
// 1.0.0 launchers' exclusion locks, which a launcher holds and looks at too.
std::string SharedRunDir();

// A program started with its standard output and error captured, or, with terminal
// set, as the session leader of a new pseudo-terminal that it has for its console (its
// output then read from the terminal, and Type() the keys a user presses there).
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::string& cwd, const EnvList& env,
          bool terminal = false);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // Waits for the program's end (killing it after timeoutMs) and returns its exit code
  // as the caller sees it (the low eight bits; 128 + signal for a signal). Output that a
  // grandchild still writes after the program has ended is not waited for.
  int Wait(int timeoutMs = 60000);
  // Whether the program has not ended yet.
  bool Running();
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }
  int pid() const { return pid_; }
  // Writes to the pseudo-terminal, as keys typed there ("\x03" for Ctrl+C).
  void Type(const std::string& keys);
  // Whether the program's standard output reaches its end within the time: nothing
  // that it started holds it any more.
  bool OutputEndsWithin(int timeoutMs);

 private:
  void Pump(int timeoutMs);
  int pid_ = -1;
  int outFd_ = -1, errFd_ = -1;
  bool outEnded_ = false;
  int status_ = -1;
  std::string out_, err_;
};

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::WriteFile;
void CopyExecutable(const std::string& from, const std::string& to);
std::vector<std::string> Lines(const std::string& text);  // "\r" dropped
// Names of the files in a folder, sorted.
std::vector<std::string> ListDir(const std::string& dir);
// Waits until the file exists or holds the text; false on timeout.
bool WaitForFile(const std::string& path, const std::string& text, int timeoutMs);

// What one launcher run left, normalised.
struct Outcome {
  int status = -1;                   // exit code as the caller sees it
  std::vector<std::string> out;      // the launcher's standard output, by lines
  bool header = false;               // the log holds the "Launcher started...." header
  std::vector<std::string> entries;  // "LEVEL scope=value" lines of the log
  std::vector<std::string> raw;      // other log lines: the child's output
  std::vector<std::string> files;    // files the run left in watched folders

  bool operator==(const Outcome& o) const {
    return status == o.status && out == o.out && header == o.header && entries == o.entries &&
           raw == o.raw && files == o.files;
  }
};
void PrintTo(const Outcome& o, std::ostream* os);

// One test's world: a sandbox with the kit folder, a caller folder to start from, a log
// folder and private home/data/temp folders, so nothing reaches the real home.
class Kit {
 public:
  explicit Kit(const HostTools& host, const std::string& name = "kit");

  const HostTools& host() const { return host_; }
  const std::string& sandbox() const { return sandbox_.path(); }
  std::string dir() const { return sandbox_ / kitName_; }
  std::string launcher() const;  // the kit's setup_console
  std::string child() const;     // the kit's copy of the test child
  std::string caller() const { return sandbox_ / "caller"; }
  std::string logFile() const { return sandbox_ / "logs/run.log"; }
  // Creates a folder in the sandbox and returns its Unix path.
  std::string MakeDir(const std::string& rel) const;

  // Writes setup.ini with the host's line ends.
  void WriteIni(const std::string& text) const;
  // The host's platform section (or the one given) with launchercmd naming the kit's
  // child, then the given lines.
  void WriteChildIni(const std::string& moreLines = "", const std::string& section = "") const;

  // Arguments put in front of every run: "-applogloc" and the log file.
  std::vector<std::string> LogArgs() const;
  EnvList BaseEnv() const;

  // Starts the launcher from the caller folder with the given arguments; the
  // environment adds to BaseEnv(). With terminal set, in a pseudo-terminal of its own.
  Process* Start(const std::vector<std::string>& args, const EnvList& env = {}, bool terminal = false) const;
  // Runs to the end and collects the outcome; watchDirs are listed into files.
  Outcome Run(const std::vector<std::string>& args, const EnvList& env = {},
              const std::vector<std::string>& watchDirs = {}) const;
  Outcome Collect(Process& p, const std::vector<std::string>& watchDirs = {}) const;

  // Host paths of this kit written in host-neutral form: <CHILD>, <KIT>, <SANDBOX>,
  // forward slashes, clean-up scripts as clean_setup_console_<n>.<script>.
  std::string Normalise(const std::string& text) const;
  // Outcome of a log file read on its own.
  void ReadLog(const std::string& path, Outcome* o) const;

 private:
  const HostTools& host_;
  TempDir sandbox_;
  std::string kitName_;
};

// Values that differ between hosts by nature (the temporary and data folders, the
// platform named) are replaced by "<host>", and the WOW64 entry that comes with "wx6" is
// left out, so that two hosts' outcomes can be compared whole.
Outcome ComparableAcrossHosts(Outcome o);

// Whether the wanted lines appear in order (not necessarily next to each other).
bool ContainsInOrder(const std::vector<std::string>& have, const std::vector<std::string>& want,
                     std::string* missing);
bool HasScope(const std::vector<std::string>& entries, const std::string& levelAndScope);
// Whether the entries hold this very entry.
bool Has(const std::vector<std::string>& entries, const std::string& entry);
// The arguments of a followed by those of b.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b);

// Properties that double each other ("a=<b><b>", "b=<c><c>", ...), lines of them (at
// most 51): the text "<a>" would grow to 3 * 2^lines bytes.
std::string DoublingProperties(int lines);

// A test on the host this program runs its tests on (host_), skipped with the marker the
// registration looks for when that host's programs are not built.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = TheHost();
    std::string missing = Missing(host_);
    if (!missing.empty()) GTEST_SKIP() << "E2E-SKIP: " << host_.name << " host not built (" << missing << ")";
  }
  HostTools host_;
};

// Runs a clean-up script from a folder as its user would, on the host's side: the batch
// file with cmd (cmdOptions before "/c"), the shell script by itself. Returns its exit
// code; its standard output and error in *output.
int RunCleanScript(const HostTools& host, const std::string& script, const std::string& from, std::string* output,
                   EnvList env = {}, const std::vector<std::string>& cmdOptions = {});

}  // namespace e2e
