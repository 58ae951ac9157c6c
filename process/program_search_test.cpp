#include "process/program_search.h"

#include <gtest/gtest.h>

#include <map>

#include "env/host_rules.h"
#include "env/system.h"

namespace {

using ProgramSearch::Places;
using ProgramSearch::Why;
using Look = SystemReads::ProgramLook;

// Reads that know a few files by name, with what each holds; every other read fails the
// test, since the search must ask for nothing else.
class FakeReads : public SystemReads {
 public:
  std::map<std::string, Look> looks;
  std::map<std::string, std::string> bytes;
  std::vector<std::string> asked;

  ProgramLook LookProgram(const std::string& path) override {
    asked.push_back(path);
    auto it = looks.find(path);
    return it == looks.end() ? Look::kMissing : it->second;
  }
  std::string FileStart(const std::string& path, std::size_t size) override {
    auto it = bytes.find(path);
    return it == bytes.end() ? std::string() : it->second.substr(0, size);
  }
  Host::AnsiText CurrentDir() override { return Unexpected("CurrentDir"), Host::AnsiText(); }
  Host::AnsiText FullPath(const std::string&) override { return Unexpected("FullPath"), Host::AnsiText(); }
  bool PathExists(const std::string&) override { return Unexpected("PathExists"); }
  bool IsDirectory(const std::string&) override { return Unexpected("IsDirectory"); }
  unsigned LookMutex(const std::string&) override { return Unexpected("LookMutex"); }
  bool FindCleanDir(const std::string&, std::string*) override { return Unexpected("FindCleanDir"); }
  bool ToOem(const std::string&, std::string*) override { return Unexpected("ToOem"); }
  bool ShortPath(const std::string&, std::string*) override { return Unexpected("ShortPath"); }
  bool GetEnv(const std::string&, Host::AnsiText*) override { return Unexpected("GetEnv"); }
  bool AccountHome(std::string*) override { return Unexpected("AccountHome"); }
  std::size_t ReadProfile(const std::string&, const std::string*, char*, std::size_t, const std::string&) override {
    return Unexpected("ReadProfile");
  }
  Host::PlatformProbe ProbePlatform() override { return Unexpected("ProbePlatform"), Host::PlatformProbe(); }
  bool ReadVersion(bool, Host::VersionRecord*) override { return Unexpected("ReadVersion"); }
  bool DisplayVisible() override { return Unexpected("DisplayVisible"); }
  bool Rand(std::uint64_t*) override { return Unexpected("Rand"); }
  bool IsLink(const std::string&) override { return Unexpected("IsLink"); }

 private:
  static bool Unexpected(const char* call) {
    ADD_FAILURE() << "the program search asked " << call;
    return false;
  }
};

class NoEffects : public SystemEffects {
 public:
  int CreateFolderTree(const std::string&) override { return Fail(); }
  int CreatePrivateFolder(const std::string&) override { return Fail(); }
  bool SetCurrentDir(const std::string&, SystemReason*) override { return Fail(); }
  NamedMutex::Handle* CreateMutex(const std::string&, bool, unsigned*) override { return Fail(), nullptr; }
  void CloseMutex(NamedMutex::Handle*) override { Fail(); }
  void ShowMessage(const std::string&) override { Fail(); }
  void WriteErrorLine(const std::string&) override { Fail(); }
  int RunCaptured(int, unsigned char, const std::string&, ChildFailure*) override { return Fail(); }
  int RunPlain(const std::string&, ChildFailure*) override { return Fail(); }
  int RunDetached(const std::string&, ChildFailure*) override { return Fail(); }
  WriteNewResult WriteNew(const std::string&, const std::string&, int*) override {
    return Fail(), WriteNewResult::kDone;
  }

 private:
  static int Fail() {
    ADD_FAILURE() << "the program search has no effect to make";
    return 0;
  }
};

class RulesScope {
 public:
  explicit RulesScope(HostRules::Os os) : saved_(HostRules::Active()) { HostRules::Choose(os); }
  ~RulesScope() { HostRules::Choose(saved_); }

 private:
  HostRules::Os saved_;
};

Places WindowsPlaces() {
  Places p;
  p.launcherDir = "C:\\kit";
  p.currentDir = "D:\\work";
  p.systemDirs = {"C:\\Windows\\System32", "C:\\Windows\\System", "C:\\Windows"};
  p.path = {"C:\\tools", "C:\\bin\\"};
  return p;
}

Places PosixPlaces() {
  Places p;
  p.launcherDir = "/opt/kit";
  p.currentDir = "/work";
  p.path = {"/usr/bin", ".", "/bin"};
  return p;
}

// The places each kind of name is looked for in, in order, by each host's rules.
TEST(ProgramSearch, CandidatesInTheDocumentedOrder) {
  const struct {
    HostRules::Os os;
    std::string name;
    std::vector<std::string> want;
  } cases[] = {
      {HostRules::Os::kWindows, "java.exe",
       {"C:\\kit\\java.exe", "D:\\work\\java.exe", "C:\\Windows\\System32\\java.exe",
        "C:\\Windows\\System\\java.exe", "C:\\Windows\\java.exe", "C:\\tools\\java.exe", "C:\\bin\\java.exe"}},
      {HostRules::Os::kWindows, "runtime\\bin\\java.exe", {"C:\\kit\\runtime\\bin\\java.exe", "D:\\work\\runtime\\bin\\java.exe"}},
      {HostRules::Os::kWindows, "runtime/bin/java.exe", {"C:\\kit\\runtime/bin/java.exe", "D:\\work\\runtime/bin/java.exe"}},
      {HostRules::Os::kWindows, ".\\java.exe", {"D:\\work\\.\\java.exe"}},
      {HostRules::Os::kWindows, "..\\jre\\java.exe", {"D:\\work\\..\\jre\\java.exe"}},
      {HostRules::Os::kWindows, "..java.exe", {"C:\\kit\\..java.exe", "D:\\work\\..java.exe",
                                               "C:\\Windows\\System32\\..java.exe", "C:\\Windows\\System\\..java.exe",
                                               "C:\\Windows\\..java.exe", "C:\\tools\\..java.exe", "C:\\bin\\..java.exe"}},
      {HostRules::Os::kWindows, "C:\\jre\\java.exe", {"C:\\jre\\java.exe"}},
      {HostRules::Os::kWindows, "\\jre\\java.exe", {"\\jre\\java.exe"}},
      {HostRules::Os::kWindows, "\\\\server\\share\\java.exe", {"\\\\server\\share\\java.exe"}},
      {HostRules::Os::kPosix, "install.sh", {"/opt/kit/install.sh", "/usr/bin/install.sh", "./install.sh", "/bin/install.sh"}},
      {HostRules::Os::kPosix, "bin/install.sh", {"/opt/kit/bin/install.sh", "bin/install.sh"}},
      {HostRules::Os::kPosix, "./install.sh", {"./install.sh"}},
      {HostRules::Os::kPosix, "../tools/install.sh", {"../tools/install.sh"}},
      {HostRules::Os::kPosix, "/usr/bin/java", {"/usr/bin/java"}},
      {HostRules::Os::kPosix, "bin\\java", {"/opt/kit/bin\\java", "/usr/bin/bin\\java", "./bin\\java", "/bin/bin\\java"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RulesScope rules(c.os);
    const Places places = c.os == HostRules::Os::kWindows ? WindowsPlaces() : PosixPlaces();
    EXPECT_EQ(ProgramSearch::Candidates(c.name, places), c.want);
  }
}

// The file a search settles on, what it tells when there is none, and which places it
// cannot know.
TEST(ProgramSearch, FindsWhatTheStartFinds) {
  const struct {
    const char* name;
    HostRules::Os os;
    std::string program;
    std::map<std::string, Look> looks;
    Why why;
    std::string path;
    int code;
    bool exec;
    bool machineUnknown = false;
  } cases[] = {
      {"windows: .exe added, the launcher's folder first", HostRules::Os::kWindows, "runtime\\bin\\java",
       {{"C:\\kit\\runtime\\bin\\java.exe", Look::kRunnable}, {"D:\\work\\runtime\\bin\\java.exe", Look::kRunnable}},
       Why::kNone, "C:\\kit\\runtime\\bin\\java.exe", 0, false},
      {"windows: then the current folder", HostRules::Os::kWindows, "runtime\\bin\\java",
       {{"D:\\work\\runtime\\bin\\java.exe", Look::kRunnable}}, Why::kNone, "D:\\work\\runtime\\bin\\java.exe", 0,
       false},
      {"windows: .\\ in the current folder alone", HostRules::Os::kWindows, ".\\java",
       {{"C:\\kit\\.\\java.exe", Look::kRunnable}}, Why::kMissing, "", 2, false},
      {"windows: a name with an extension kept", HostRules::Os::kWindows, "setup.cmd",
       {{"C:\\Windows\\setup.cmd", Look::kRunnable}}, Why::kNone, "C:\\Windows\\setup.cmd", 0, false},
      {"windows: a folder is taken, and refused", HostRules::Os::kWindows, "tool",
       {{"D:\\work\\tool.exe", Look::kFolder}, {"C:\\tools\\tool.exe", Look::kRunnable}}, Why::kFolder,
       "D:\\work\\tool.exe", 5, false},
      {"windows: another machine's system folders", HostRules::Os::kWindows, "cmd", {}, Why::kUnknown, "cmd.exe",
       0, false, true},
      {"windows: found before them", HostRules::Os::kWindows, "cmd", {{"C:\\kit\\cmd.exe", Look::kRunnable}},
       Why::kNone, "C:\\kit\\cmd.exe", 0, false, true},
      {"windows: a folder named in full is no search", HostRules::Os::kWindows, "C:\\jre\\java", {},
       Why::kMissing, "", 2, false, true},
      {"posix: beside the launcher first", HostRules::Os::kPosix, "install.sh",
       {{"/opt/kit/install.sh", Look::kRunnable}, {"/usr/bin/install.sh", Look::kRunnable}}, Why::kNone,
       "/opt/kit/install.sh", 0, true},
      {"posix: past what cannot run", HostRules::Os::kPosix, "install.sh",
       {{"/opt/kit/install.sh", Look::kNotRunnable}, {"/usr/bin/install.sh", Look::kFolder},
        {"/bin/install.sh", Look::kRunnable}},
       Why::kNone, "/bin/install.sh", 0, true},
      {"posix: nothing runnable in the search", HostRules::Os::kPosix, "install.sh",
       {{"/usr/bin/install.sh", Look::kNotRunnable}}, Why::kNoRunRight, "/usr/bin/install.sh", 13, false},
      {"posix: not found", HostRules::Os::kPosix, "install.sh", {}, Why::kMissing, "", 2, false},
      {"posix: a folder name beside the launcher", HostRules::Os::kPosix, "bin/install.sh",
       {{"/opt/kit/bin/install.sh", Look::kRunnable}}, Why::kNone, "/opt/kit/bin/install.sh", 0, true},
      {"posix: else against the working folder, as exec takes it", HostRules::Os::kPosix, "bin/install.sh", {},
       Why::kMissing, "bin/install.sh", 2, true},
      {"posix: a file without its execute bit is handed to exec", HostRules::Os::kPosix, "bin/install.sh",
       {{"/opt/kit/bin/install.sh", Look::kNotRunnable}}, Why::kNoRunRight, "/opt/kit/bin/install.sh", 13, true},
      {"posix: ./ never beside the launcher", HostRules::Os::kPosix, "./install.sh",
       {{"/opt/kit/./install.sh", Look::kRunnable}}, Why::kMissing, "./install.sh", 2, true},
      {"posix: another machine's PATH", HostRules::Os::kPosix, "sh", {}, Why::kUnknown, "sh", 0, false, true},
      {"posix: no program", HostRules::Os::kPosix, "", {}, Why::kNoName, "", 2, false},
  };
  NoEffects effects;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RulesScope rules(c.os);
    FakeReads reads;
    reads.looks = c.looks;
    SystemScope scope(effects, reads);
    Places places = c.os == HostRules::Os::kWindows ? WindowsPlaces() : PosixPlaces();
    if (c.machineUnknown) {
      places.systemDirs.clear();
      places.path.clear();
      places.machineUnknown = true;
    }
    const ProgramSearch::Result r = ProgramSearch::Find(c.program, places);
    EXPECT_EQ(r.why, c.why);
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.exec, c.exec);
  }
}

// An unquoted Windows command line is tried at every blank, shortest first; a quoted
// one is its one name.
TEST(ProgramSearch, WindowsCommandLineTriedAtEveryBlank) {
  RulesScope rules(HostRules::Os::kWindows);
  NoEffects effects;
  FakeReads reads;
  reads.looks = {{"C:\\Program Files\\Acme\\java.exe", Look::kRunnable}};
  SystemScope scope(effects, reads);
  const Places places = WindowsPlaces();
  ProgramSearch::Result r = ProgramSearch::FindCommand("C:\\Program Files\\Acme\\java -version", places);
  EXPECT_EQ(r.why, Why::kNone);
  EXPECT_EQ(r.path, "C:\\Program Files\\Acme\\java.exe");
  EXPECT_EQ(reads.asked.front(), "C:\\Program.exe");
  r = ProgramSearch::FindCommand("\"C:\\Program Files\\Acme\\java\" -version", places);
  EXPECT_EQ(r.path, "C:\\Program Files\\Acme\\java.exe");
  r = ProgramSearch::FindCommand("C:\\Nope Files\\x -version", places);
  EXPECT_EQ(r.why, Why::kMissing);
  EXPECT_EQ(r.name, "C:\\Nope.exe") << "the first name tried is the one told";
}

// What the start makes of the file it found, from its first bytes.
TEST(ProgramSearch, ExamineAsTheStartWould) {
  const struct {
    const char* name;
    HostRules::Os os;
    std::string bytes;
    std::map<std::string, Look> interpreters;
    Why why;
    int code;
    std::string interpreter;
  } cases[] = {
      {"an ELF program", HostRules::Os::kPosix, "\x7f" "ELF\x02\x01", {}, Why::kNone, 0, ""},
      {"a script", HostRules::Os::kPosix, "#!/bin/sh\necho\n", {{"/bin/sh", Look::kRunnable}}, Why::kNone, 0,
       "/bin/sh"},
      {"a script with an argument", HostRules::Os::kPosix, "#! /usr/bin/env sh\n",
       {{"/usr/bin/env", Look::kRunnable}}, Why::kNone, 0, "/usr/bin/env"},
      {"saved with CR LF", HostRules::Os::kPosix, "#!/bin/sh\r\necho\r\n", {{"/bin/sh", Look::kRunnable}},
       Why::kCarriageReturn, 2, "/bin/sh"},
      {"saved with CR LF, an interpreter with its argument", HostRules::Os::kPosix, "#!/usr/bin/env sh\r\necho\r\n",
       {{"/usr/bin/env", Look::kRunnable}}, Why::kCarriageReturnArgument, 0, "/usr/bin/env"},
      {"no #! line", HostRules::Os::kPosix, "echo hello\n", {}, Why::kNoInterpreterLine, 8, ""},
      {"#! and nothing", HostRules::Os::kPosix, "#!\n", {}, Why::kNoInterpreterLine, 8, ""},
      {"a missing interpreter", HostRules::Os::kPosix, "#!/bin/nosuchsh\n", {}, Why::kInterpreterMissing, 2,
       "/bin/nosuchsh"},
      {"an interpreter that cannot run", HostRules::Os::kPosix, "#!/opt/sh\n", {{"/opt/sh", Look::kNotRunnable}},
       Why::kInterpreterNotRunnable, 13, "/opt/sh"},
      {"a Windows program", HostRules::Os::kPosix, "MZ\x90", {}, Why::kWindowsProgram, 8, ""},
      {"unreadable: exec alone tells", HostRules::Os::kPosix, "", {}, Why::kNone, 0, ""},
      {"windows: a program", HostRules::Os::kWindows, "MZ\x90", {}, Why::kNone, 0, ""},
      {"windows: no program", HostRules::Os::kWindows, "#!/bin/sh\n", {}, Why::kNotWindowsProgram, 193, ""},
  };
  NoEffects effects;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RulesScope rules(c.os);
    FakeReads reads;
    const std::string path = c.os == HostRules::Os::kWindows ? "C:\\kit\\p.exe" : "/opt/kit/p";
    if (!c.bytes.empty()) reads.bytes[path] = c.bytes;
    reads.looks = c.interpreters;
    SystemScope scope(effects, reads);
    ProgramSearch::Result r;
    r.why = Why::kNone;
    r.name = path;
    r.path = path;
    ProgramSearch::Examine(&r, Places());
    EXPECT_EQ(r.why, c.why);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.interpreter, c.interpreter);
  }
  // A Windows batch file is cmd's to run.
  RulesScope rules(HostRules::Os::kWindows);
  FakeReads reads;
  SystemScope scope(effects, reads);
  ProgramSearch::Result r;
  r.why = Why::kNone;
  r.name = r.path = "C:\\kit\\setup.CMD";
  ProgramSearch::Examine(&r, Places());
  EXPECT_EQ(r.why, Why::kNone);
}

}  // namespace
