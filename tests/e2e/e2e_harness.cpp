/*
 * Builds a private sandbox for a test, runs the launcher in it as a real process and turns what it
 * printed, logged and left on disk into text that can be compared between hosts. Control goes from
 * Kit::Start, which merges the environment and adds the Wine wrapper where needed, to Process,
 * which forks and reads the output, and then to Kit::Collect, which waits before it reads the log
 * and the folders. Paths are held in Unix form, turned into the host's form for the launcher, and
 * replaced by tokens again on the way back by Normalise.
 */
#include "tests/e2e/e2e_harness.h"

#include "env/mbcs.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace e2e {

// ---- Hosts ----

std::string HostTools::HostPath(const std::string& unixPath) const {
  // Under Wine drive Z: stands for the Unix root, so "/tmp/a" becomes "Z:\tmp\a"; natively the
  // path is unchanged.
  if (!wine) return unixPath;
  std::string p = "Z:" + unixPath;
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

// Keeps the forward slashes, so "/tmp/a" becomes "Z:/tmp/a" under Wine. Normalise has to look for
// this spelling as well as that of HostPath.
std::string HostTools::IniPath(const std::string& unixPath) const {
  return wine ? "Z:" + unixPath : unixPath;
}

HostTools NativeTools() {
  HostTools h;
  h.name = "native";
  h.launcher = E2E_NATIVE_LAUNCHER;
  h.child = E2E_NATIVE_CHILD;
  h.platform = E2E_NATIVE_PLATFORM;
  return h;
}

namespace {
// A variable that is set but empty counts as not set and gives the fallback.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}
}  // namespace

HostTools WineTools() {
  HostTools h;
  h.name = "wine";
  h.wine = true;
  const std::string bin = EnvOr("LAUNCHER_TEST_WINDOWS_BIN", E2E_WINDOWS_BIN);
  h.launcher = bin + "/launcher.exe";
  h.child = bin + "/test_child.exe";
  h.wineRun = E2E_WINE_RUN;
  h.winePrefix = EnvOr("WINEPREFIX", E2E_WINEPREFIX);
  h.platform = EnvOr("LAUNCHER_TEST_PLATFORM", "");
  return h;
}

// Returns a reference to the one shared object, which starts as the native host; assigning to it
// changes the host for later callers.
HostTools& TheHost() {
  static HostTools host = NativeTools();
  return host;
}

// Returns the first thing the host needs and does not have, or an empty string when nothing is
// lacking. Wine is looked for at its fixed place first and then on the shell's search path.
std::string Missing(const HostTools& host) {
  for (const std::string& p : {host.launcher, host.child}) {
    if (!Exists(p)) return p;
  }
  if (host.wine && !Exists("/usr/lib/wine/wine64") && std::system("command -v wine64 >/dev/null 2>&1") != 0) {
    return "wine64";
  }
  return std::string();
}

// ---- Files ----

void CopyExecutable(const std::string& from, const std::string& to) {
  fs::create_directories(fs::path(to).parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  // Replaces the whole mode with 0750, whatever the source file had, so that the copy can be
  // executed.
  fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Drops each carriage return, not just one at the end, so "a\r\nb" gives "a" and "b" on both
    // hosts. A newline at the end of the text adds no empty line.
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code a folder that cannot be opened gives an empty list instead of an
  // exception. The names are sorted because a directory is read in no set order.
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool WaitForFile(const std::string& path, const std::string& text, int timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < until) {
    // A file can exist before its writer has filled it, so a caller that needs the content passes
    // a text to wait for; an empty text asks for existence alone.
    if (Exists(path) && (text.empty() || ReadFile(path).find(text) != std::string::npos)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// ---- Processes ----

const char* const kUnset = "\x01unset";

std::string SharedRunDir() {
  // One private runtime folder for every launcher of this test program, so that the
  // launchers of one test see each other's exclusion locks and nothing else's.
  static TempDir dir;
  static bool once = (fs::permissions(dir.path(), fs::perms::owner_all), true);
  (void)once;
  return dir.path();
}

namespace {
// Takes over the test program's own environment except for the names given in env, then adds
// those. A name whose value is kUnset is thereby removed from the child's environment. A name
// given twice in env would be passed on twice, which is why Kit::Start replaces values instead of
// appending them.
std::vector<std::string> MergedEnvironment(const EnvList& env) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    std::string name = kv.substr(0, kv.find('='));
    bool replaced = std::any_of(env.begin(), env.end(), [&](const auto& p) { return p.first == name; });
    if (!replaced) out.push_back(kv);
  }
  for (const auto& [name, value] : env) {
    if (value != kUnset) out.push_back(name + "=" + value);
  }
  return out;
}

// Reads what is there now and returns at end of file or on an error, EAGAIN among them. The
// descriptor must be non-blocking, or this would wait for a writer that stays open.
void Drain(int fd, std::string* into) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      into->append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return;
  }
}
}  // namespace

// The pointer arrays refer into envStrings and argCopy, so neither may change before execve. No
// search path is used: argv[0] must be a path. In the child, exit status 126 means the working
// folder could not be entered and 127 that the program could not be started.
Process::Process(const std::vector<std::string>& argv, const std::string& cwd, const EnvList& env,
                 bool terminal) {
  std::vector<std::string> envStrings = MergedEnvironment(env);
  std::vector<char*> envp, args;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = argv;
  for (std::string& s : argCopy) args.push_back(s.data());
  args.push_back(nullptr);
  if (terminal) {
    int master = -1;
    // The child gets one terminal as its standard input, output and error, so its error text
    // arrives through outFd_ too, and Type can write to the same descriptor.
    pid_ = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
      // An ignored signal stays ignored across execve, so the default is restored here in case the
      // test program ignores SIGPIPE.
      signal(SIGPIPE, SIG_DFL);
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
    outFd_ = master;
    if (outFd_ >= 0) fcntl(outFd_, F_SETFL, O_NONBLOCK);
    return;
  }
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    close(out[0]); close(out[1]); close(err[0]); close(err[1]);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    signal(SIGPIPE, SIG_DFL);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // The parent must give up its write ends, or reading would never come to an end of file even
  // after the last writer has gone.
  close(out[1]);
  close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
  fcntl(outFd_, F_SETFL, O_NONBLOCK);
  fcntl(errFd_, F_SETFL, O_NONBLOCK);
}

Process::~Process() {
  // A negative status_ means the process was not yet reaped. It is killed and waited for, so that
  // a test that stops early leaves neither a running launcher nor a zombie; once reaped, the id
  // may belong to another process and must not be signalled.
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
}

// Meant for a process started with a terminal: without one, outFd_ is the read end of a pipe and
// the write fails unnoticed.
void Process::Type(const std::string& keys) {
  if (outFd_ >= 0) (void)!write(outFd_, keys.data(), keys.size());
}

// Waits for the end of the output, not of the process: a pipe ends once the last holder of its
// write end has closed it, a detached grandchild included. Returns false when the time runs out
// first.
bool Process::OutputEndsWithin(int timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!outEnded_) {
    char buf[4096];
    ssize_t n = read(outFd_, buf, sizeof buf);
    if (n > 0) {
      out_.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EAGAIN) {
      outEnded_ = true;
    } else if (std::chrono::steady_clock::now() > until) {
      return false;
    } else {
      pollfd fd = {outFd_, POLLIN, 0};
      poll(&fd, 1, 20);
    }
  }
  return true;
}

void Process::Pump(int timeoutMs) {
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  if (poll(fds, 2, timeoutMs) > 0) {
    if (fds[0].revents) Drain(outFd_, &out_);
    if (fds[1].revents) Drain(errFd_, &err_);
  }
}

// Returns the exit status and keeps it, so a second call returns at once. After the timeout the
// process is killed, which gives 137 (128 + 9) and a note at the end of the error text.
int Process::Wait(int timeoutMs) {
  if (pid_ <= 0) return -1;
  if (status_ >= 0) return status_;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int raw = 0;
  for (;;) {
    // The pipes are emptied while waiting, since a child that fills one would block in its write
    // and never exit.
    Pump(5);
    pid_t r = waitpid(pid_, &raw, WNOHANG);
    if (r == pid_) break;
    if (std::chrono::steady_clock::now() > until) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &raw, 0);
      err_ += "\n[e2e: killed after timeout]\n";
      break;
    }
  }
  // What the program wrote is in the pipes now; a detached grandchild may hold them
  // open, so take what is there and stop.
  Drain(outFd_, &out_);
  Drain(errFd_, &err_);
  // Death by a signal is told as a shell tells it, 128 plus the signal's number: SIGTERM (15)
  // gives 143.
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return status_;
}

bool Process::Running() {
  if (pid_ <= 0 || status_ >= 0) return false;
  Pump(0);
  int raw = 0;
  // This call reaps a process that has ended, so the output and status must be taken here: a later
  // waitpid for it in Wait or the destructor would find nothing.
  if (waitpid(pid_, &raw, WNOHANG) != pid_) return true;
  Drain(outFd_, &out_);
  Drain(errFd_, &err_);
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return false;
}

// ---- Outcomes ----

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "\n  status " << o.status << (o.header ? ", header" : ", no header") << "\n  stdout:\n";
  for (const auto& l : o.out) *os << "    " << l << "\n";
  *os << "  log entries:\n";
  for (const auto& l : o.entries) *os << "    " << l << "\n";
  *os << "  log raw lines:\n";
  for (const auto& l : o.raw) *os << "    " << l << "\n";
  *os << "  files:\n";
  for (const auto& l : o.files) *os << "    " << l << "\n";
}

Kit::Kit(const HostTools& host, const std::string& name) : host_(host), kitName_(name) {
  for (const char* d : {"caller", "logs", "home", "xdg", "tmp"}) fs::create_directories(sandbox_ / d);
  // CopyExecutable creates the parent folders, so the kit's own folder and the child's come into
  // being here. The launcher thus lies beside the setup.ini that WriteIni puts down.
  CopyExecutable(host_.launcher, launcher());
  CopyExecutable(host_.child, child());
}

std::string Kit::launcher() const { return dir() + "/" + host_.Exe("setup_console"); }
std::string Kit::child() const { return dir() + "/child/" + host_.Exe("test_child"); }

std::string Kit::MakeDir(const std::string& rel) const {
  std::string p = sandbox_ / rel;
  fs::create_directories(p);
  return p;
}

void Kit::WriteIni(const std::string& text) const {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += host_.LineEnd(); else out += c;
  }
  WriteFile(dir() + "/setup.ini", out);
}

// The further lines follow launchercmd in the same section, and may open another one themselves,
// as in "id=refused\n[default]\n...". An empty section name stands for the host's platform.
void Kit::WriteChildIni(const std::string& moreLines, const std::string& section) const {
  const std::string& name = section.empty() ? host_.platform : section;
  WriteIni("[" + name + "]\nlaunchercmd=" + host_.IniPath(child()) + "\n" + moreLines);
}

std::vector<std::string> Kit::LogArgs() const { return {"-applogloc", host_.HostPath(logFile())}; }

EnvList Kit::BaseEnv() const {
  // Removes values that the caller's shell may have set and that would change what the child does;
  // a test sets them again through the env of Start.
  EnvList env = {
      {"CHILD_EXIT", kUnset}, {"CHILD_SLEEP_MS", kUnset}, {"CHILD_TOUCH", kUnset}, {"CHILD_QUIET", kUnset},
  };
  if (host_.wine) {
    // Wine takes the temporary and profile folders from the prefix. The Unix home and
    // temporary root stay as they are: Wine checks who owns the prefix, and its server's
    // socket lies under the temporary root, which every launcher must share.
    env.push_back({"WINEPREFIX", host_.winePrefix});
  } else {
    const EnvList native = {
        {"HOME", sandbox_ / "home"}, {"XDG_DATA_HOME", sandbox_ / "xdg"}, {"XDG_RUNTIME_DIR", SharedRunDir()},
        {"TMP", sandbox_ / "tmp"},   {"TEMP", kUnset},                    {"TMPDIR", sandbox_ / "tmp"},
    };
    env.insert(env.end(), native.begin(), native.end());
  }
  return env;
}

// The caller owns the returned process. A value in env takes the place of the base value of the
// same name, kUnset included.
Process* Kit::Start(const std::vector<std::string>& args, const EnvList& env, bool terminal) const {
  std::vector<std::string> argv;
  if (host_.wine) argv = {"/bin/bash", host_.wineRun};
  argv.push_back(launcher());
  argv.insert(argv.end(), args.begin(), args.end());
  EnvList all = BaseEnv();
  for (const auto& kv : env) {
    auto it = std::find_if(all.begin(), all.end(), [&](const auto& p) { return p.first == kv.first; });
    if (it != all.end()) it->second = kv.second; else all.push_back(kv);
  }
  return new Process(argv, caller(), all, terminal);
}

Outcome Kit::Run(const std::vector<std::string>& args, const EnvList& env,
                 const std::vector<std::string>& watchDirs) const {
  std::unique_ptr<Process> p(Start(args, env));
  return Collect(*p, watchDirs);
}

Outcome Kit::Collect(Process& p, const std::vector<std::string>& watchDirs) const {
  Outcome o;
  // The wait comes first: the log and the watched folders are read once the launcher has ended.
  o.status = p.Wait();
  for (const std::string& l : Lines(p.out())) o.out.push_back(Normalise(l));
  ReadLog(logFile(), &o);
  for (const std::string& d : watchDirs) {
    for (const std::string& f : ListDir(d)) o.files.push_back(Normalise(d + "/" + f));
  }
  return o;
}

std::string Kit::Normalise(const std::string& text) const {
  std::string t = text;
  auto replaceAll = [&t](const std::string& from, const std::string& to) { t = Mbcs::ReplaceAll(t, from, to); };
  // The order matters: the child lies in the kit and the kit in the sandbox, so the longest path
  // goes first. Were the sandbox replaced first, <KIT> and <CHILD> would never match. The ".exe"
  // is cut after these for the same reason, as the child's path contains it.
  const std::pair<std::string, std::string> paths[] = {
      {child(), "<CHILD>"}, {dir(), "<KIT>"}, {sandbox(), "<SANDBOX>"}};
  for (const auto& [unixPath, token] : paths) {
    // The forms with the drive go before the bare Unix path, which is part of the IniPath form and
    // would leave "Z:<KIT>" behind.
    replaceAll(host_.HostPath(unixPath), token);
    replaceAll(host_.IniPath(unixPath), token);
    replaceAll(unixPath, token);
  }
  // The kit's programs carry ".exe" on Windows only.
  if (host_.wine) replaceAll(".exe", "");
  std::replace(t.begin(), t.end(), '\\', '/');
  t.erase(std::remove(t.begin(), t.end(), '\r'), t.end());
  // A clean-up script is a batch file on Windows and a shell script elsewhere, named
  // with a random number.
  static const std::regex script("clean_setup_console_[0-9]+(\\.bat|\\.sh)?");
  // The uninstall run's own folder, named with a random number too.
  static const std::regex uninstallDir("setup_console_uninstall_[0-9a-f]+");
  // For example "clean_setup_console_4711.sh" and "clean_setup_console_82.bat" both become
  // "clean_setup_console_<n>.<script>".
  return std::regex_replace(std::regex_replace(t, script, "clean_setup_console_<n>.<script>"), uninstallDir,
                            "setup_console_uninstall_<n>");
}

// Sorts the log's lines into entries, which begin with a level, and raw lines, such as the child's
// captured output. Empty lines are dropped, and results are appended to what the outcome already
// holds.
void Kit::ReadLog(const std::string& path, Outcome* o) const {
  static const std::regex timeLine(
      "(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
      "[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}");
  bool inHeader = false;
  for (const std::string& line : Lines(ReadFile(path))) {
    // Time lines are skipped before the header state is touched, so one between the header's lines
    // does not end the header.
    if (std::regex_match(line, timeLine)) continue;
    if (line == "Launcher started.... ") {
      o->header = true;
      inHeader = true;
      continue;
    }
    // These two lines are left out only within the header; the same text further down is kept as a
    // raw line.
    if (inHeader && (line.rfind("path= ", 0) == 0 || line.rfind("logfile= ", 0) == 0)) continue;
    inHeader = false;
    std::string n = Normalise(line);
    if (line.rfind("INFO: ", 0) == 0 || line.rfind("WARNING: ", 0) == 0 || line.rfind("ERROR: ", 0) == 0) {
      o->entries.push_back(n);
    } else if (!line.empty()) {
      o->raw.push_back(n);
    }
  }
}

// Works on its own copy and blanks what depends on the host, so that a native outcome and one
// under Wine can be compared as equal.
Outcome ComparableAcrossHosts(Outcome o) {
  static const char* const kHostValued[] = {
      "INFO: EnvCalls::GetTemp::TMP=",
      "INFO: LRun::start::USERHOME=",
      "INFO: LRun::start::templocation=",
      "INFO: Launcher::Run::start::platform=",
      "INFO: Launcher::Run::start::uninstalldir=",
  };
  const std::string wow64Entry = "INFO: EnvCalls::isWow64=true";
  o.entries.erase(std::remove(o.entries.begin(), o.entries.end(), wow64Entry), o.entries.end());
  for (std::string& e : o.entries) {
    for (const char* prefix : kHostValued) {
      if (e.rfind(prefix, 0) == 0) e = std::string(prefix) + "<host>";
    }
    // A failed call of the runner: the system's code, then the system's own words for it.
    const std::size_t words = e.find(" (");
    // The code before the bracket is kept: "ERROR: ExeProc::X=2 (No such file)" becomes "ERROR:
    // ExeProc::X=2 (<system's words>)".
    if (e.rfind("ERROR: ExeProc::", 0) == 0 && words != std::string::npos && e.back() == ')') {
      e = e.substr(0, words) + " (<system's words>)";
    }
  }
  return o;
}

// Other entries may stand between the wanted ones: {a, b, c} contains {a, c}, but for {c, a} it
// fails with a as the missing one. On success missing is left as it was.
bool ContainsInOrder(const std::vector<std::string>& have, const std::vector<std::string>& want,
                     std::string* missing) {
  std::size_t i = 0;
  for (const std::string& w : want) {
    while (i < have.size() && have[i] != w) ++i;
    if (i == have.size()) {
      if (missing) *missing = w;
      return false;
    }
    // Steps past the match, so an entry wanted twice must be there twice.
    ++i;
  }
  return true;
}

// The "=" closes the scope: "INFO: A::b" matches "INFO: A::b=1" but not "INFO: A::bc=1".
bool HasScope(const std::vector<std::string>& entries, const std::string& levelAndScope) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const std::string& e) { return e.rfind(levelAndScope + "=", 0) == 0; });
}

bool Has(const std::vector<std::string>& entries, const std::string& entry) {
  return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each name stands for the next one twice, so the full value of the first doubles with each line:
// three lines give a=<b><b>, b=<c><c>, c=<d><d>, and a comes to eight times <d>, which has no line
// of its own. There are 52 names, so at most 51 lines have a next name to refer to.
std::string DoublingProperties(int lines) {
  const std::string names = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string text = "[properties]\n";
  for (int i = 0; i < lines; ++i) {
    const std::string next = "<" + names.substr(i + 1, 1) + ">";
    text += names.substr(i, 1) + "=" + next + next + "\n";
  }
  return text;
}

int RunCleanScript(const HostTools& host, const std::string& script, const std::string& from, std::string* output,
                   EnvList env, const std::vector<std::string>& cmdOptions) {
  std::vector<std::string> argv = {script};
  if (host.wine) {
    // The path reaches cmd through the environment, quoted, whole and unparsed.
    argv = {"/bin/bash", host.wineRun, "cmd"};
    // The options must stand before "/c", since cmd takes what follows it as the command. Natively
    // the script is executed directly and the options are not used.
    argv.insert(argv.end(), cmdOptions.begin(), cmdOptions.end());
    argv.insert(argv.end(), {"/c", "call", "%LT_CLEAN_SCRIPT%"});
    env.push_back({"WINEPREFIX", host.winePrefix});
    env.push_back({"LT_CLEAN_SCRIPT", "\"" + host.HostPath(script) + "\""});
  }
  Process p(argv, from, env);
  int status = p.Wait();
  *output = p.out() + p.err();
  return status;
}

}  // namespace e2e
