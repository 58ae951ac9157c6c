// The reference test of command-line splitting. Each line of split_corpus.txt (beside
// this program) is run through the captured run, starting a copy of the test child
// that prints its own file name and argument vector. On Windows the system and the C
// runtime split the line, on POSIX the runner does; both must agree with the portable
// splitter, and the POSIX test also runs the Windows build of this program under Wine
// and requires the same outcome for every line.
//
//   split_reference            run the tests
//   split_reference --print    print what each line gives on this host
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "env/env_calls.h"
#include "env/host_env.h"
#include "log/logger.h"
#include "process/command_split.h"
#include "process/exe_proc.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
const char* const kExe = ".exe";
// Names the child is copied under, beside the one in this program's folder.
const char* const kCopies[] = {"test child.exe"};
#else
const char* const kExe = "";
const char* const kCopies[] = {"test_child", "test_child.exe", "test child", "test child.exe"};
#endif

struct Outcome {
  std::string line;
  int status = -1;
  std::string program;  // the child's own file name
  std::vector<std::string> argv;
};

std::string BinDir() {
  std::string self;
  Host::ResolveModulePath(nullptr, &self);
  return EnvCalls::FolderOf(self);
}

std::vector<std::string> LoadCorpus() {
  std::ifstream in(BinDir() + Host::kSep + "split_corpus.txt", std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

// A program file name compared the way Windows finds it: case aside, ".exe" implied.
std::string Normalized(std::string name) {
  std::size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.find('.') == std::string::npos) name += ".exe";
  return name;
}

// Runs every line with the captured run from a folder that holds the child's copies,
// reading the child's report from the log.
std::vector<Outcome> RunCorpus(const std::vector<std::string>& lines) {
  testing_support::TempDir dir;
  const std::string child = BinDir() + Host::kSep + "test_child" + kExe;
  for (const char* name : kCopies) {
    std::error_code ec;
    fs::copy_file(child, dir / name, fs::copy_options::overwrite_existing, ec);
  }
  const std::string savedDir = Host::CurrentDir().text;
  Host::SetCurrentDir(dir.path());
#ifndef _WIN32
  std::string path = dir.path();
  if (const char* old = std::getenv("PATH")) path += std::string(":") + old;
  testing_support::ScopedEnv searchPath("PATH", path.c_str());
#endif
  testing_support::ScopedEnv argv0("CHILD_ARGV0", "1");
  testing_support::ScopedEnv quiet("CHILD_QUIET", nullptr);
  const std::string savedLog = Logger::LogFile;

  std::vector<Outcome> outcomes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Outcome o;
    o.line = lines[i];
    Logger::LogFile = dir / ("case" + std::to_string(i) + ".log");
    o.status = ExeProc::ExeandDisplay(100, 0, lines[i]);
    std::istringstream log(testing_support::ReadFile(Logger::LogFile));
    std::string text;
    while (std::getline(log, text)) {
      while (!text.empty() && text.back() == '\r') text.pop_back();
      if (text.rfind("program=", 0) == 0) o.program = text.substr(8);
      std::size_t eq = text.find("]=");
      if (text.rfind("arg[", 0) == 0 && eq != std::string::npos) o.argv.push_back(text.substr(eq + 2));
    }
    outcomes.push_back(o);
  }
  Logger::LogFile = savedLog;
  Host::SetCurrentDir(savedDir);
  return outcomes;
}

std::string Hex(const std::string& s) {
  static const char* const kDigits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out.empty() ? "-" : out;
}

// One line per case: the command line, the status, the program and the arguments, in
// hexadecimal so that no byte of them can disturb the format.
void Print(const std::vector<Outcome>& outcomes) {
  for (const Outcome& o : outcomes) {
    std::printf("%s %d %s", Hex(o.line).c_str(), o.status, Hex(o.program).c_str());
    for (const std::string& a : o.argv) std::printf(" %s", Hex(a).c_str());
    std::printf("\n");
  }
  std::fflush(stdout);
}

// What the splitter says about a line, checked against what a host did with it.
void ExpectSplitterAgrees(const Outcome& o) {
  SCOPED_TRACE("command line: " + o.line);
  std::string program;
  if (!CommandSplit::Program(o.line, &program)) {
    EXPECT_EQ(o.status, -1) << "started although the line names no program";
    return;
  }
  std::set<std::string> copies = {"test_child.exe"};
  for (const char* name : kCopies) copies.insert(Normalized(name));
  if (copies.count(Normalized(program)) == 0) {
    EXPECT_EQ(o.status, -1) << "started \"" << o.program << "\", not the splitter's \"" << program << "\"";
    return;
  }
  ASSERT_EQ(o.status, 0) << "did not start \"" << program << "\"";
  EXPECT_EQ(Normalized(o.program), Normalized(program));
  EXPECT_EQ(o.argv, CommandSplit::Arguments(o.line));
}

TEST(SplitReference, ThisHostSplitsAsTheSplitter) {
  const std::vector<std::string> lines = LoadCorpus();
  ASSERT_GT(lines.size(), 40u) << "split_corpus.txt missing beside the program";
  for (const Outcome& o : RunCorpus(lines)) ExpectSplitterAgrees(o);
}

#ifndef _WIN32
std::string Unhex(const std::string& s) {
  if (s == "-") return "";
  std::string out;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
    out += static_cast<char>(std::stoi(s.substr(i, 2), nullptr, 16));
  }
  return out;
}

std::vector<Outcome> Parse(const std::string& text) {
  std::vector<Outcome> outcomes;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string cmd, program, arg;
    Outcome o;
    if (!(fields >> cmd >> o.status >> program)) continue;
    o.line = Unhex(cmd);
    o.program = Unhex(program);
    while (fields >> arg) o.argv.push_back(Unhex(arg));
    outcomes.push_back(o);
  }
  return outcomes;
}

TEST(SplitReference, WindowsUnderWineGivesTheSameVectors) {
  std::string bin = LAUNCHER_WINDOWS_BIN;
  if (const char* over = std::getenv("LAUNCHER_WINDOWS_BIN")) bin = over;
  const std::string exe = bin + "/split_reference.exe";
  if (!testing_support::Exists(exe) || !testing_support::Exists(bin + "/test_child.exe")) {
    GTEST_SKIP() << "no Windows build at " << bin << ": build preset windows-x64 (scripts/test.sh does) "
                 << "to compare with the Windows runtime";
  }
  std::string prefix = fs::path(bin).parent_path().string() + "/wineprefix";
  if (const char* over = std::getenv("WINEPREFIX")) prefix = over;
  const std::string command =
      "WINEPREFIX='" + prefix + "' '" LAUNCHER_WINE_RUN "' '" + exe + "' --print 2>/dev/null";
  std::string text;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    pclose(p);
  }
  const std::vector<Outcome> windows = Parse(text);
  const std::vector<std::string> lines = LoadCorpus();
  ASSERT_EQ(windows.size(), lines.size()) << "the Windows program gave:\n" << text;
  const std::vector<Outcome> here = RunCorpus(lines);
  int started = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("command line: " + lines[i]);
    ASSERT_EQ(windows[i].line, lines[i]) << "the Windows build is older than the corpus";
    ExpectSplitterAgrees(windows[i]);
    EXPECT_EQ(here[i].status == -1, windows[i].status == -1);
    if (here[i].status == -1 || windows[i].status == -1) continue;
    ++started;
    EXPECT_EQ(Normalized(here[i].program), Normalized(windows[i].program));
    EXPECT_EQ(here[i].argv, windows[i].argv);
  }
  EXPECT_GT(started, 40);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--print") == 0) {
    Print(RunCorpus(LoadCorpus()));
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
