#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "env/host_env.h"
#include "env/system.h"
#include "guard/named_mutex.h"
#include "kitcheck/output.h"
#include "kitcheck/paths.h"
#include "kitcheck/report.h"
#include "log/logger.h"
#include "tests/json_reader.h"
#include "tests/support/guard_test_support.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;
using HostRules::Os;
using KitCheck::Report;
using testing_support::TempDir;

namespace {

const Os kBothHosts[] = {Os::kWindows, Os::kPosix};

// A kit folder beside a few other folders, with the programs a launch key may name:
// prog and java, each also with ".exe", so that only a kit that means it names a
// missing program.
class KitCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"kit", "work", "scratch"}) fs::create_directory(dir_ / d);
    // What a POSIX program and a Windows program start with.
    for (const char* p : {"prog", "prog.exe", "java", "java.exe"}) {
      const bool exe = std::string(p).find(".exe") != std::string::npos;
      testing_support::WriteFile(Kit(p), exe ? "MZ" : "\x7f" "ELF");
      fs::permissions(Kit(p), fs::perms::owner_all);
    }
    // Programs that are there but cannot be run: no execute bit; no Windows program.
    testing_support::WriteFile(Kit("plain"), "MZ");
    fs::permissions(Kit("plain"), fs::perms::owner_read | fs::perms::owner_write);
    testing_support::WriteFile(Kit("notes.exe"), "notes\n");
    fs::permissions(Kit("notes.exe"), fs::perms::owner_all);
    fs::create_directory(dir_ / "work/tool.exe");
  }

  // Without a name this is the kit folder itself, with no separator at its end, which lets
  // {KIT}/prog in a properties text expand without a doubled slash.
  std::string Kit(const std::string& name = "") const {
    return dir_ / "kit" + (name.empty() ? "" : Host::kSep + name);
  }

  // A path of this machine as the rules of `os` name it, written with "/" as a kit
  // author writes it into a properties file.
  std::string AsWritten(const std::string& path, Os os) const {
    // A path is translated only when the judged host is not the one this test is built for;
    // otherwise it is already in the right notation.
    std::string p = path;
    if (os != HostRules::Built()) {
      if (os == Os::kWindows) {
        p = KitPaths::WineView(path);
      } else {
        KitPaths::PosixViewOf(path, &p);
      }
    }
    // Applies to both hosts, so a Windows path comes out as C:/x rather than C:\x. A test that
    // compares with a path shown by the report has to turn the slashes back, as
    // OtherHostsRulesThroughout does.
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
  }

  // Writes setup.ini with {KIT} and {DIR} standing for the kit's and the sandbox's
  // folders, and checks a start of the kit's launcher.
  Report Check(Os os, std::string ini, const std::vector<std::string>& args = {},
               const std::string& launcher = "setup_console", const std::string& platform = "",
               int codePage = 0) {
    for (const auto& [mark, path] :
         {std::pair<std::string, std::string>{"{KIT}", Kit()}, {"{DIR}", dir_.path()}}) {
      for (std::size_t at = ini.find(mark); at != std::string::npos; at = ini.find(mark)) {
        ini.replace(at, mark.size(), AsWritten(path, os));
      }
    }
    std::string name = launcher.substr(0, launcher.rfind('.'));
    for (std::size_t at = name.find("_console"); at != std::string::npos; at = name.find("_console"))
      name.erase(at, 8);
    testing_support::WriteFile(Kit(name + ".ini"), ini);
    KitCheck::Request request;
    request.launcher = Kit(launcher);
    request.args = args;
    request.host = os;
    request.platform = platform;
    request.codePage = codePage;
    return KitCheck::Check(request);
  }

  // A set drops order and repeats: a test using it states which codes appear, not how often or in
  // which order.
  static std::set<std::string> Codes(const Report& r) {
    std::set<std::string> codes;
    for (const KitCheck::Finding& f : r.findings) codes.insert(f.code);
    return codes;
  }

  // Declared before dir_, so it is set up first and taken down last. On POSIX the first test looks
  // into this folder to see that no lock file was made.
  guard_test::PrivateLockFolder locks_;
  TempDir dir_;
};

// The launcher's effects are recorded, not made: no folder, log, script or lock comes
// into being, and the directory stays; the report tells what would have been done.
TEST_F(KitCheckTest, ChangesNothingAndTellsWhatItWouldDo) {
  const std::string before = Host::CurrentDir().text;
  const std::string logFile = Logger::LogFile;
  const std::string id = guard_test::Unique();
  const std::string temp = dir_ / "newtemp" + Host::kSep + "inner";
  Report r = Check(HostRules::Built(),
                   "[default]\nlaunchercmd={KIT}/prog\nstartdir={DIR}/work\nid=" + id + "\nnorunwith=other" +
                       id + "\nnorunwith_display_" + id + "=Me\nnorunwith_display_other" + id + "=Other\n",
                   {"-templocation", temp, "-applogloc", dir_ / "logs" + Host::kSep + "run.log", "-cleandir",
                    dir_ / "scratch", "-datalocation", dir_ / "data"});

  EXPECT_FALSE(fs::exists(dir_ / "newtemp"));
  EXPECT_FALSE(fs::exists(dir_ / "logs"));
  EXPECT_FALSE(fs::exists(dir_ / "data"));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_.path())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"kit", "scratch", "work"})) << "no clean-up script";
  EXPECT_EQ(Host::CurrentDir().text, before);
  EXPECT_EQ(Logger::LogFile, logFile);
#ifndef _WIN32
  EXPECT_TRUE(fs::is_empty(locks_.path())) << "no lock file";
#endif

  EXPECT_EQ(r.exitCode, 0) << KitCheck::TextReport(r);
  EXPECT_TRUE(r.tempCreated);
  EXPECT_EQ(r.runWay, "captured");
  EXPECT_EQ(r.childDir, dir_ / "work");
  EXPECT_EQ(r.workingDir.value, dir_ / "work");
  EXPECT_EQ(r.ownMutex, guard_test::ProtocolName(id));
  ASSERT_EQ(r.exclusion.size(), 1u);
  EXPECT_EQ(r.exclusion[0].state, "not running");
  EXPECT_EQ(r.cleanupScript.rfind(dir_ / "clean_setup_console_", 0), 0u) << r.cleanupScript;
  EXPECT_NE(r.cleanupText.find("scratch"), std::string::npos) << r.cleanupText;
  std::vector<std::string> effects;
  for (const KitCheck::Effect& e : r.effects) effects.push_back(e.what + " " + e.target);
  const std::vector<std::string> want = {"create folder " + temp,
                                         "write log header " + (dir_ / "logs" + Host::kSep + "run.log"),
                                         "change directory " + (dir_ / "work"),
                                         "hold mutex " + guard_test::ProtocolName(id),
                                         "start child \"" + Kit("prog") + "\" ",
                                         "write script " + r.cleanupScript};
  std::size_t at = 0;
  for (const std::string& w : want) {
    while (at < effects.size() && effects[at].compare(0, w.size(), w) != 0) ++at;
    EXPECT_LT(at, effects.size()) << "missing in order: " << w << "\n" << KitCheck::TextReport(r);
  }
  // The clean-up entries follow the child's start, as in the launcher's log.
  ASSERT_LT(r.logBeforeChild, r.log.size());
  EXPECT_EQ(r.log[r.logBeforeChild - 1].scope, "Launcher::Run::start::Run with stdout");
  EXPECT_EQ(r.log.back().scope, "Launcher::Run::start::cleanup");
  EXPECT_EQ(r.log.back().value, r.cleanupScript);
}

// A program that holds a mutex the kit must not run beside is seen, and nothing of
// this check holds or creates one.
TEST_F(KitCheckTest, ConflictSeenWithoutTakingAnything) {
  const std::string other = guard_test::Unique();
  guard_test::HeldElsewhere holder({guard_test::ProtocolName(other)});
  Report r =
      Check(HostRules::Built(), "[default]\nlaunchercmd={KIT}/prog\nid=me\nnorunwith=" + other +
                                    "\nnorunwith_display_me=Me\nnorunwith_display_" + other + "=Other\n");
  EXPECT_EQ(r.status, 183);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_FALSE(r.childStarts);
  const std::string text = "The Me cannot be invoked while the Other is running.";
  // A box where the host has them (a Windows desktop that can be seen), and the stop line.
  if (HostReads().DisplayVisible()) {
    EXPECT_EQ(r.messages, std::vector<std::string>{text});
  } else {
    EXPECT_TRUE(r.messages.empty());
  }
  ASSERT_EQ(r.errorLines.size(), 1u);
  EXPECT_EQ(r.errorLines[0].rfind("setup_console: " + text + " (status 183", 0), 0u) << r.errorLines[0];
  holder.Kill();
  EXPECT_EQ(guard_test::ProbeElsewhere(guard_test::ProtocolName(other)), 0u)
      << "nothing of the check holds it";
}

// The names kitcheck shows are the ones the launcher uses: an identity that is no object
// name as it stands is shown with the name made of it, by the rules of both hosts.
TEST_F(KitCheckTest, ShowsTheMutexNamesUsed) {
  const std::string prefix = ExclusionPrefix;
  const std::string id = guard_test::Unique();
  for (Os os : kBothHosts) {
    SCOPED_TRACE(HostRules::Name(os));
    Report r = Check(os, "[default]\nlaunchercmd={KIT}/prog\nid=Me\\" + id + "\nnorunwith= ,Global\\" + id +
                             "," + std::string(300, 'l') + "\n");
    EXPECT_EQ(r.ownMutex, prefix + "me%5C" + id);
    ASSERT_EQ(r.exclusion.size(), 2u) << KitCheck::TextReport(r);
    EXPECT_EQ(r.exclusion[0].identity, "global\\" + id);
    EXPECT_EQ(r.exclusion[0].mutex, prefix + "global%5C" + id);
    EXPECT_EQ(r.exclusion[1].identity, std::string(300, 'l'));
    EXPECT_EQ(r.exclusion[1].mutex, NamedMutex::ObjectName(prefix + std::string(300, 'l')));
    EXPECT_EQ(r.exclusion[1].mutex.size(), NamedMutex::kObjectNameMax);
  }
}

#ifndef _WIN32
// Judged for Windows from another host, a double-byte identity gets the name a launcher
// of that machine's code page uses (--codepage): a trail byte is
// never lowered, a "\\" trail byte never escaped.
TEST_F(KitCheckTest, DoubleByteIdentityNamedAsTheWindowsLauncherNamesIt) {
  const std::string prefix = ExclusionPrefix;
  // "a", KATAKANA SO (0x83 0x5C), "B", KATAKANA A (0x83 0x41) in code page 932.
  const std::string id = "a\x83\x5C" "B\x83\x41" + guard_test::Unique();
  const std::string lowered = "a\x83\x5C" "b\x83\x41" + id.substr(6);
  struct Case {
    int codePage;
    std::string name;
  };
  const Case cases[] = {
      {932, prefix + lowered},
      {1252, prefix + "a\x83%5Cb\x83\x61" + id.substr(6)},  // no double bytes
      {0, prefix + "a\x83%5Cb\x83\x61" + id.substr(6)},     // 1252 when none is named
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    Report r = Check(Os::kWindows, "[default]\nlaunchercmd={KIT}/prog\nid=" + id + "\nnorunwith=" + id + "\n", {},
                     "setup_console", "", c.codePage);
    EXPECT_EQ(r.ownMutex, c.name);
    ASSERT_EQ(r.exclusion.size(), 1u);
    EXPECT_EQ(r.exclusion[0].mutex, c.name);
  }
  EXPECT_EQ(NamedMutex::ObjectName("a\x83\x5C"), "a\x83%5C") << "the host's own code page again";
}
#endif

// The clean-up decisions the launcher makes, said as the report's reason.
TEST_F(KitCheckTest, CleanupRefusalsAreSaid) {
  fs::create_directory(dir_ / "app");
  // The parse strips a quote at the value's end: that folder is not the one named.
  Report r = Check(HostRules::Built(), "[default]\nlaunchercmd={KIT}/prog\n",
                   {"-cleandir", AsWritten(dir_ / "app", HostRules::Built()) + "\""});
  EXPECT_TRUE(r.cleanupScript.empty());
  EXPECT_EQ(r.cleanupWhy.rfind("none: the folder left by the option parse is not the folder named", 0), 0u)
      << r.cleanupWhy;
#ifndef _WIN32
  fs::create_directory_symlink(dir_ / "scratch", dir_ / "link");
  Report l = Check(HostRules::Built(), "[default]\nlaunchercmd={KIT}/prog\n", {"-cleandir", dir_ / "link"});
  EXPECT_TRUE(l.cleanupScript.empty());
  EXPECT_EQ(l.cleanupWhy.rfind("none: the folder of -cleandir is itself a link", 0), 0u) << l.cleanupWhy;
#endif
}

// Each finding shown by a small kit, by the rules of both hosts.
TEST_F(KitCheckTest, EachFindingFromASmallKit) {
  const std::string prog = "[default]\nlaunchercmd={KIT}/prog\n";
  const std::string java = "[default]\nlaunchercmd={KIT}/java\n";
  const std::string big(4000, 'x');
  struct Case {
    const char* name;
    std::string ini;
    std::vector<std::string> args;
    std::set<std::string> want;
    Os only = Os::kWindows;  // with onlyOne: the one host whose rules show it
    bool onlyOne = false;
    std::string launcher = "setup_console";
    bool cannotStart = false;  // the child cannot be started: the launcher ends with -1
  } cases[] = {
      {"a clean kit", prog + "JavaArgs_1=-x\nid=kit\nnorunwith_display_kit=Kit\n", {}, {}},
      {"series with a gap", prog + "JavaArgs_1=-a\nJavaArgs_3=-c\n", {}, {"series-gap"}},
      {"placeholder naming nothing", prog + "MainClass=<NOPE>\n", {}, {"placeholder-unknown"}},
      {"placeholder in another letter case",
       "[properties]\nA=1\n" + prog + "MainClass=<a>\n",
       {},
       {"placeholder-case"}},
      {"placeholder in the arguments", prog, {"<NOPE>"}, {"placeholder-unknown"}},
      {"unknown key", prog + "launchcmd=x\n", {}, {"unknown-key"}},
      {"unknown section", prog + "[wx7]\nlaunchercmd=x\n", {}, {"unknown-section"}},
      {"key before any section", "launchercmd=x\n" + prog, {}, {"unknown-section"}},
      {"key set twice", prog + "MainClass=A\nmainclass=B\n", {}, {"duplicate-key"}},
      {"section twice", prog + "[default]\nMainClass=B\n", {}, {"duplicate-section"}},
      {"launcherargs with the series",
       prog + "launcherargs=-x\nMainClass=M\nJavaArgs_1=-y\n",
       {},
       {"launcherargs-ignores"}},
      {"missing program", "[default]\nlaunchercmd={KIT}/missing\n", {}, {"program-not-found"}, Os::kWindows,
       false, "setup_console", true},
      {"program is a folder", "[default]\nlaunchercmd={DIR}/work/tool.exe\n", {}, {"program-not-executable"},
       Os::kWindows, false, "setup_console", true},
      {"program without its execute bit", "[default]\nlaunchercmd={KIT}/plain\n", {},
       {"program-not-executable"}, Os::kPosix, true, "setup_console", true},
      {"program that is no program: no Windows one, no #! line", "[default]\nlaunchercmd={KIT}/notes.exe\n", {},
       {"program-not-executable"}, Os::kWindows, false, "setup_console", true},
      // exec's refusals, each seen in the file's first bytes.
      {"script saved with CR LF", "[default]\nlaunchercmd={KIT}/crlf.sh\n", {}, {"program-not-executable"},
       Os::kPosix, true, "setup_console", true},
      {"script saved with CR LF, started through env", "[default]\nlaunchercmd={KIT}/crlf-env.sh\n", {},
       {"program-not-executable"}, Os::kPosix, true},
      {"script without #!", "[default]\nlaunchercmd={KIT}/bare.sh\n", {}, {"program-not-executable"}, Os::kPosix,
       true, "setup_console", true},
      {"script whose interpreter is missing", "[default]\nlaunchercmd={KIT}/lost.sh\n", {},
       {"program-not-executable"}, Os::kPosix, true, "setup_console", true},
      {"Windows program with its execute bit", "[default]\nlaunchercmd={KIT}/winprog\n", {},
       {"program-not-executable"}, Os::kPosix, true, "setup_console", true},
      {"class path with an unquoted blank", java + "Classpath=-cp {KIT}/prog;{KIT}/my lib/a.jar\nMainClass=M\n",
       {}, {"unquoted-blank", "classpath-missing"}},
      {"-jar file with an unquoted blank", java + "JavaArgs_1=-jar {KIT}/my app/a.jar\n", {},
       {"unquoted-blank", "jar-missing"}},
      {"backslash before a closing quote", prog + "AddtlArgs_1=\"C:\\dir\\\" next\n", {}, {"backslash-quote"}},
      {"value wrapped in quotes", prog + "MainClass=\"M\"\n", {}, {"quotes-removed"}},
      {"no launchercmd for the section read, one in the other's", "[wx6]\nClasspath=-cp lib/*\nMainClass=M\n[win]\nlaunchercmd={KIT}/java\n", {},
       {"launchercmd-missing", "key-in-other-platform"}, Os::kWindows, false, "setup_console", true},
      {"no launchercmd anywhere", "[wx6]\nMainClass=M\nAddtlArgs_1=x\n", {}, {"launchercmd-missing"}, Os::kWindows, false,
       "setup_console", true},
      // Other launchers' variables and a shell's, which the launcher never expands.
      {"jpackage's $APPDIR", java + "JavaArgs_1=-jar $APPDIR/app.jar\n", {}, {"foreign-variable", "jar-missing"}},
      {"Launch4j's %EXEDIR%", java + "Classpath=-cp %EXEDIR%\\lib\\a.jar\n", {}, {"foreign-variable", "classpath-missing"}},
      {"Launch4j's %EXEFILE%", prog + "AddtlArgs_1=-launcher %EXEFILE%\n", {}, {"foreign-variable"}},
      {"${...}", prog + "AddtlArgs_1=-Dlog=${user.home}/x.log\n", {}, {"foreign-variable"}},
      // Judged for POSIX elsewhere, "$HOME" is also how the other machine's home is shown.
      {"a shell's $HOME as the working folder", prog + "startdir=$HOME\n", {}, {"foreign-variable", "startdir-missing"},
       Os::kPosix, true},
      {"a Java inner class is no variable", prog + "MainClass=Outer$Inner\n", {}, {}},
      {"quotes in launchercmd", "[default]\nlaunchercmd=\"{KIT}/prog\" -x\n", {},
       {"launchercmd-quoted", "program-not-found"}, Os::kWindows, false, "setup_console", true},
      {"odd quotes in a series member", prog + "AddtlArgs_1=-x \"y\n", {}, {"unbalanced-quotes"}},
      {"comment after a value", prog + "MainClass=M ; the main class\n", {}, {"comment-in-value"}},
      {"launch key only in another platform's section", prog + "[win]\nMainClass=M\n", {},
       {"key-in-other-platform"}},
      {"section name close to a known one", prog + "[defualt]\nMainClass=M\n", {}, {"unknown-section"}},
      {"line that looks like a section", prog + "wx6]\nMainClass=M\n", {}, {"section-malformed"}},
      {"commented-out key", prog + "#JavaArgs_6=-x\n", {}, {}},
      {"missing class-path entry",
       java + "Classpath=-cp {KIT}/prog;lib/none.jar:lib/none.jar\n",
       {},
       {"classpath-missing"}},
      {"missing -jar file", java + "JavaArgs_1=-Xmx1m\nJavaArgs_2=-jar none.jar\n", {}, {"jar-missing"}},
      {"missing start folder", prog + "startdir={DIR}/none\n", {}, {"startdir-missing"}},
      {"missing master file", "[properties]\nMASTERPROP=none.ini\n" + prog, {}, {"master-missing"}},
      {"command line too long for CreateProcess",
       prog + "AddtlArgs_1=" + big + "\nAddtlArgs_2=" + big + "\nAddtlArgs_3=" + big +
           "\nAddtlArgs_4=" + big + "\nAddtlArgs_5=" + big + "\nAddtlArgs_6=" + big + "\nAddtlArgs_7=" + big +
           "\nAddtlArgs_8=" + big + "\nAddtlArgs_9=" + big + "\n",
       {},
       {"command-too-long"},
       Os::kWindows,
       true},
      {"an argument too long for exec", prog, {std::string(140000, 'a')}, {"command-too-long"}},
      // Options only as arguments of their own: an option's name in a longer word is none.
      {"option name in a longer word", prog, {"C:\\Acme-Console\\x", "-waitforever"}, {}},
      {"options quoted together", prog, {"-nomessage -autorun"}, {"option-inside-argument"}},
      {"option joined to its value", prog, {"-templocation=C:\\t"}, {"option-inside-argument"}},
      {"repeated option", prog, {"-nocleanup", "x", "-nocleanup"}, {"option-repeated"}},
      {"option without a value", prog, {"app", "-templocation"}, {"option-without-value"}},
      {"uninstall from the kit", prog + "AddtlArgs_1=Uninstall.JAR\n", {}, {"uninstall-run", "uninstall-relative"}},
      {"uninstall from the arguments", prog, {"tools/uninstall.jar"}, {"uninstall-run", "uninstall-relative"}},
      {"uninstall by full paths", prog + "AddtlArgs_1={KIT}/Uninstall.JAR\n", {}, {"uninstall-run"}},
      {"value longer than the reader keeps",
       prog + "MainClass=" + std::string(5000, 'm') + "\n",
       {},
       {"value-too-long"}},
      {"non-ASCII bytes",
       prog + "MainClass=Gr\xc3\xbc\xc3\x9f"
              "e\n",
       {},
       {"non-ascii"},
       Os::kWindows,
       true},
      {"unbalanced quotes in launcherargs", prog + "launcherargs=-x \"y\n", {}, {"unbalanced-quotes"}},
      // The arguments are joined with balanced quotes, and an option inside quotes is none:
      // nothing is cut that could leave a quote open.
      {"an option's name inside quotes", prog, {"a -cleandir b"}, {"option-inside-argument"}},
      {"identities without display names", prog + "id=kit\nnorunwith=other\n", {}, {"display-name-missing"}},
      {"-javaoptions the launcher ignores", prog, {"-javaoptions", "-Dx=1"}, {"javaoptions-ignored"}},
      {"-javaoptions a plover.exe takes",
       prog + "JavaArgs_1=-jar\n",
       {"-javaoptions", "-Dx=1"},
       {},
       Os::kWindows,
       false,
       "plover.exe"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + prog, {}, {"utf8-bom"}},
  };
  // Files that only POSIX rules judge, on this host itself (the execute bit, the
  // interpreter): the other host reads the same names another way.
  const bool posixHere = HostRules::Built() == Os::kPosix;
  const std::string crlf = "#!/bin/sh\r\necho\r\n", bare = "echo hello\n", lost = "#!/bin/no-such-shell\n";
  for (const auto& [name, text] : {std::pair<const char*, std::string>{"crlf.sh", crlf}, {"crlf-env.sh", "#!/usr/bin/env sh\r\necho\r\n"}, {"bare.sh", bare},
                                   {"lost.sh", lost}, {"winprog", "MZ\x90"}}) {
    testing_support::WriteFile(Kit(name), text);
    fs::permissions(Kit(name), fs::perms::owner_all);
  }
  for (const Case& c : cases) {
    const bool posixOnly = c.onlyOne && c.only == Os::kPosix;
    if (posixOnly && !posixHere) continue;
    for (Os os : kBothHosts) {
      if (posixOnly && os != Os::kPosix) continue;
      SCOPED_TRACE(std::string(c.name) + ", " + HostRules::Name(os) + " rules");
      Report r = Check(os, c.ini, c.args, c.launcher, "wx6");
      const bool shown = !c.onlyOne || os == c.only;
      const std::set<std::string> want = shown ? c.want : std::set<std::string>{};
      EXPECT_EQ(Codes(r), want) << KitCheck::TextReport(r);
      const bool stops = shown && (c.cannotStart || want.count("command-too-long"));
      EXPECT_EQ(r.exitCode, stops ? 2 : want.empty() ? 0 : 1);
      EXPECT_TRUE(r.childStarts);
      EXPECT_EQ(r.childFails, stops);
      if (stops) {
        EXPECT_EQ(r.status, -1);
        ASSERT_EQ(r.errorLines.size(), 1u) << "the launcher's console line";
        EXPECT_EQ(r.errorLines[0].rfind("setup_console: Cannot start ", 0), 0u) << r.errorLines[0];
      }
      for (const KitCheck::Finding& f : r.findings) {
        EXPECT_FALSE(f.fix.empty()) << f.code << ": every finding says what to change";
        if (f.key.empty() || f.file.empty()) continue;
        EXPECT_NE(f.line, 0u) << f.code << ": a finding about a key names its line";
      }
    }
  }
}

// A share path cut short (a server and no share, or less) is a path like any other: by
// this host's own rules kitcheck looks and finds nothing there; by the other host's rules
// it may not be able to look. Never a crash.
TEST_F(KitCheckTest, SharePathsCutShortAreJudged) {
  const struct {
    const char* key;
    const char* code;
  } uses[] = {{"Classpath=-cp ", "classpath-missing"}, {"JavaArgs_1=-jar ", "jar-missing"},
              {"startdir=", "startdir-missing"}};
  for (const char* path : {"\\\\server", "\\\\", "\\\\server\\", "//server"}) {
    for (const auto& use : uses) {
      for (Os os : kBothHosts) {
        SCOPED_TRACE(std::string(use.key) + path + ", " + HostRules::Name(os) + " rules");
        const Report r = Check(os, "[default]\nlaunchercmd={KIT}/java\nMainClass=M\n" + std::string(use.key) + path + "\n");
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << KitCheck::TextReport(r);
        if (os == HostRules::Built()) {
          EXPECT_EQ(Codes(r), std::set<std::string>{use.code}) << KitCheck::TextReport(r);
        }
      }
    }
  }
}

// A fix applied as written gives a kit kitcheck then passes, and one that still does what
// was meant: each finding's edit made to the file, the kit judged again.
TEST_F(KitCheckTest, FixesKeepTheKitWorking) {
  const std::string prog = "[default]\nlaunchercmd={KIT}/prog\n";
  const std::string java = "[default]\nlaunchercmd={KIT}/java\n";
  const struct {
    const char* name;
    std::string ini;
    std::string code;
    std::vector<std::string> argv;  // the child's arguments once fixed (after the program)
  } cases[] = {
      {"a member's number with a leading zero", prog + "JavaArgs_1=-a\nJavaArgs_02=-b\n", "unknown-key", {"-a", "-b"}},
      {"member 0", prog + "JavaArgs_0=-a\n", "unknown-key", {"-a"}},
      {"member 0 beside member 1", prog + "JavaArgs_0=-z\nJavaArgs_1=-a\n", "unknown-key", {"-a", "-z"}},
      {"a misspelt key", prog + "AddtlArg_1=x\n", "unknown-key", {"x"}},
      {"a misspelt key beside the real one", prog + "MainClass=M\nmainclas=N\n", "unknown-key", {"M"}},
      {"WinRun4J's classpath.1 and main.class", java + "classpath.1={KIT}/prog\nmain.class=M\n", "unknown-key",
       {"-cp", "{KIT}/prog", "M"}},
      {"launchercmd in quotes", "[default]\nlaunchercmd=\"{KIT}/prog\"\n", "quotes-removed", {}},
      {"one argument in single quotes", prog + "AddtlArgs_1='two words'\n", "quotes-removed", {"two words"}},
      {"one argument in double quotes", prog + "AddtlArgs_1=\"two words\"\n", "quotes-removed", {"two words"}},
      {"a word in quotes", prog + "MainClass=\"M\"\n", "quotes-removed", {"M"}},
      {"another launcher's [x64]", prog + "[x64]\nAddtlArgs_1=x\n", "unknown-section", {"x"}},
      {"[win64]", prog + "[win64]\nAddtlArgs_1=x\n", "unknown-section", {"x"}},
      {"[windows]", "[windows]\nlaunchercmd={KIT}/prog\nAddtlArgs_1=x\n", "unknown-section", {"x"}},
      {"a misspelt section", "[defualt]\nlaunchercmd={KIT}/prog\nAddtlArgs_1=x\n", "unknown-section", {"x"}},
  };
  for (const auto& c : cases) {
    for (Os os : kBothHosts) {
      SCOPED_TRACE(std::string(c.name) + ", " + HostRules::Name(os) + " rules");
      Report r = Check(os, c.ini, {}, "setup_console", "wx6");
      ASSERT_EQ(Codes(r).count(c.code), 1u) << KitCheck::TextReport(r);
      std::vector<std::string> lines;
      std::string text = testing_support::ReadFile(Kit("setup.ini"));
      for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
      }
      for (const KitCheck::Finding& f : r.findings) {
        // What follows from the fault goes with it (no section read: nothing to run).
        if (f.code != c.code && f.editLine == 0) continue;
        ASSERT_NE(f.editLine, 0u) << f.code << ": " << f.fix;
        ASSERT_LE(f.editLine, lines.size());
        EXPECT_NE(f.fix.find(f.editText.substr(f.editText[0] == ';' ? 1 : 0, 6)), std::string::npos)
            << "the fix text says the edit: " << f.fix << " / " << f.editText;
        lines[f.editLine - 1] = f.editText;
      }
      std::string fixed;
      for (const std::string& line : lines) fixed += line + "\n";
      testing_support::WriteFile(Kit("setup.ini"), fixed);
      KitCheck::Request request;
      request.launcher = Kit("setup_console");
      request.host = os;
      request.platform = "wx6";
      Report again = KitCheck::Check(request);
      EXPECT_EQ(Codes(again), std::set<std::string>{}) << fixed << KitCheck::TextReport(again);
      EXPECT_EQ(again.exitCode, 0);
      std::vector<std::string> want;
      for (std::string a : c.argv) {
        if (a == "{KIT}/prog") {
          a = AsWritten(Kit("prog"), os);
          if (os == Os::kWindows) std::replace(a.begin(), a.end(), '/', '\\');
        }
        want.push_back(a);
      }
      ASSERT_FALSE(again.argv.empty());
      EXPECT_EQ(std::vector<std::string>(again.argv.begin() + 1, again.argv.end()), want) << fixed;
    }
  }
}

// What a build pipeline acts on: the line and the fix of a finding, identical findings
// as one, the severity that counts, the other host's paths not checked, the file as given.
TEST_F(KitCheckTest, ReportsForABuildPipeline) {
  const std::string prog = "[default]\nlaunchercmd={KIT}/prog\n";
  {
    Report r = Check(HostRules::Built(), prog + "\n; a comment\nMainClass=M ; the main class\n");
    ASSERT_EQ(r.findings.size(), 1u) << KitCheck::TextReport(r);
    EXPECT_EQ(r.findings[0].code, "comment-in-value");
    EXPECT_EQ(r.findings[0].line, 5u);
    json::Value doc;
    std::string error;
    ASSERT_TRUE(json::Reader(KitCheck::JsonReport(r)).Parse(&doc, &error)) << error;
    EXPECT_EQ(doc["kitcheck"].number, 1);
    EXPECT_EQ(doc["findings"][0]["line"].number, 5);
    EXPECT_FALSE(doc["findings"][0]["fix"].text.empty());
    EXPECT_EQ(doc["findings"][0]["count"].number, 1);
    EXPECT_EQ(doc["log"]["entries"][0]["level"].text, "INFO") << "the level without the log's colon";
  }
  {
    std::string list = "-cp n.jar";
    for (int i = 0; i < 599; ++i) list += HostRules::Built() == Os::kWindows ? ";n.jar" : ":n.jar";
    Report r = Check(HostRules::Built(), "[default]\nlaunchercmd={KIT}/java\nClasspath=" + list + "\nMainClass=M\n");
    ASSERT_EQ(r.findings.size(), 1u) << KitCheck::TextReport(r);
    EXPECT_EQ(r.findings[0].code, "classpath-missing");
    EXPECT_EQ(r.findings[0].count, 600u) << "one finding for one long class path";
  }
  {
    const std::string info = prog + "AddtlArgs_1={KIT}/Uninstall.JAR\n";  // an info finding alone
    const std::string warning = prog + "JavaArgs_1=-a\nJavaArgs_3=-c\n";
    const struct {
      const std::string& ini;
      const char* severity;
      int exit;
    } cases[] = {
        {info, "info", 1}, {info, "warning", 0}, {warning, "warning", 1}, {warning, "error", 0},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.severity);
      std::string ini = c.ini;
      for (std::size_t at = ini.find("{KIT}"); at != std::string::npos; at = ini.find("{KIT}"))
        ini.replace(at, 5, AsWritten(Kit(), HostRules::Built()));
      testing_support::WriteFile(Kit("setup.ini"), ini);
      KitCheck::Request request;
      request.launcher = Kit("setup_console");
      request.severity = c.severity;
      EXPECT_EQ(KitCheck::Check(request).exitCode, c.exit);
    }
  }
  if (HostRules::Built() == Os::kPosix) {
    // Judged for Windows here: another drive cannot be looked at; the file as given.
    Report r = Check(Os::kWindows, "[wx6]\nlaunchercmd=C:/Java/bin/java.exe\nClasspath=-cp D:/lib/a.jar\n"
                                   "MainClass=M\nmainclas=N\n");
    EXPECT_EQ(Codes(r), std::set<std::string>{"unknown-key"}) << KitCheck::TextReport(r);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.notChecked.size(), 2u) << "the program and the class-path entry";
    ASSERT_EQ(r.findings.size(), 1u);
    EXPECT_EQ(r.findings[0].file, Kit("setup.ini"));
    EXPECT_EQ(r.findings[0].line, 5u);
    // A working directory on another drive (here one whose name holds an option's, which
    // stays in -startdir's value) is taken as there, and the report says it was not looked
    // at: the launcher stays in the caller's folder where it is missing.
    Report d = Check(Os::kWindows, "[wx6]\nlaunchercmd={KIT}/prog.exe\n", {"-Startdir", "C:\\Acme-Console\\x"});
    EXPECT_EQ(d.childDir, "C:\\Acme-Console\\x");
    EXPECT_EQ(d.notChecked,
              std::vector<std::string>{"the working directory C:\\Acme-Console\\x cannot be looked at from here"})
        << KitCheck::TextReport(d);
  }
}

// A program path with an unquoted blank: CreateProcess tries the line at every blank and
// finds the program; the POSIX launcher looks for the part before the blank.
TEST_F(KitCheckTest, UnquotedProgramPathIsSearchedAsEachHostSearches) {
  fs::create_directory(dir_ / "kit/my app");
  testing_support::WriteFile(Kit("my app" + std::string(1, Host::kSep) + "tool.exe"), "MZ");
  fs::permissions(Kit("my app" + std::string(1, Host::kSep) + "tool.exe"), fs::perms::owner_all);
  for (Os os : kBothHosts) {
    SCOPED_TRACE(HostRules::Name(os));
    Report r = Check(os, "[default]\nlauncherargs={KIT}/my app/tool.exe x\n", {}, "setup_console", "wx6");
    const bool windows = os == Os::kWindows;
    const std::set<std::string> want = windows ? std::set<std::string>{"unquoted-blank"}
                                               : std::set<std::string>{"unquoted-blank", "program-not-found"};
    EXPECT_EQ(Codes(r), want) << KitCheck::TextReport(r);
    EXPECT_EQ(r.exitCode, windows ? 1 : 2);
  }
}

// The launcher stops before any child with -1: kitcheck says so, ends with 2, and
// records the console line the launcher would write instead of writing it.
TEST_F(KitCheckTest, EarlyStopsEndWithTheLaunchersStatus) {
  const std::string prog = "[default]\nlaunchercmd={KIT}/prog\n";
  const std::string big(4000, 'x');
  // The text is 300 characters long and becomes 100 * 4000 = 400,000 once A is put in. B holds it
  // three times, 1,200,000 characters in one value. The series case spreads the same sum over
  // three members: 400,000 and 800,000 still pass, and the third member goes beyond the bound, so
  // the finding must name AddtlArgs_3.
  std::string hundred;  // 100 times <A>: 400 kB once A is put in
  for (int i = 0; i < 100; ++i) hundred += "<A>";
  const struct {
    const char* name;
    std::string ini;
    // section and key say where the finding must point. For the single property that is A, the
    // entry being put in, and not B, the value that grows.
    std::string code, section, key;
  } cases[] = {
      {"nothing to run", "[default]\nstartdir=\n", "nothing-to-run", "", ""},
      {"a property beyond the placeholder bound",
       "[properties]\nB=" + hundred + hundred + hundred + "\nA=" + big + "\n" + prog + "MainClass=<B>\n",
       "expansion-bound", "properties", "A"},
      {"a series beyond the placeholder bound",
       "[properties]\nC=" + hundred + "\nA=" + big + "\n" + prog +
           "AddtlArgs_1=<C>\nAddtlArgs_2=<C>\nAddtlArgs_3=<C>\n",
       "expansion-bound", "default", "AddtlArgs_3"},
  };
  for (const auto& c : cases) {
    for (Os os : kBothHosts) {
      SCOPED_TRACE(std::string(c.name) + ", " + HostRules::Name(os) + " rules");
      ::testing::internal::CaptureStderr();
      Report r = Check(os, c.ini);
      // Reading the captured text also ends the capture, which has to happen before the next round
      // starts a new one. It must be empty, because the line belongs in errorLines.
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
      EXPECT_EQ(r.status, -1);
      EXPECT_EQ(r.exitCode, 2);
      EXPECT_FALSE(r.childStarts);
      // Exactly one finding: a launcher that stops early must not also bring complaints about
      // values it never came to use.
      ASSERT_EQ(r.findings.size(), 1u) << KitCheck::TextReport(r);
      EXPECT_EQ(r.findings[0].code, c.code);
      EXPECT_EQ(r.findings[0].section, c.section);
      EXPECT_EQ(r.findings[0].key, c.key);
      ASSERT_EQ(r.errorLines.size(), 1u);
      EXPECT_EQ(r.errorLines[0].rfind("setup_console: ", 0), 0u) << r.errorLines[0];
      EXPECT_NE(r.errorLines[0].find("(status -1, log "), std::string::npos) << r.errorLines[0];
    }
  }
}

// Windows tells the launcher a path of 260 characters or more cut: it ends with 7 before
// it looks for its properties file. The POSIX launcher takes the path as it is started by.
TEST_F(KitCheckTest, LongLauncherPathIsCutOnlyByWindows) {
  KitCheck::Request request;
  // 250 + 1 + 17 characters make 268 before the sandbox's own path is counted, so the limit is
  // passed wherever the temporary folder lies. The folder is not created, so the POSIX rules,
  // which take the path whole, end with the missing properties file.
  request.launcher = dir_ / std::string(250, 'd') + Host::kSep + "setup_console.exe";
  for (Os os : kBothHosts) {
    SCOPED_TRACE(HostRules::Name(os));
    request.host = os;
    Report r = KitCheck::Check(request);
    const bool windows = os == Os::kWindows;
    EXPECT_EQ(r.launcherCut, windows);
    EXPECT_EQ(r.status, windows ? 7 : -100);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(Codes(r), std::set<std::string>{windows ? "launcher-path-cut" : "properties-missing"});
    EXPECT_EQ(r.applicationName.value, "setup_console") << "the name it was started by";
    if (!windows) continue;
    EXPECT_FALSE(r.logHeader);
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(r.log.back().scope, "LRun::start::modulepath");
    ASSERT_EQ(r.errorLines.size(), 1u);
    EXPECT_NE(r.errorLines[0].find("it was cut to "), std::string::npos) << r.errorLines[0];
  }
}

// The properties file and its master file, as the launcher warns of them.
TEST_F(KitCheckTest, ByteOrderMarksOfTheFileAndItsMaster) {
  testing_support::WriteFile(Kit("master.ini"), "\xEF\xBB\xBF[properties]\nM=1\n");
  for (Os os : kBothHosts) {
    SCOPED_TRACE(HostRules::Name(os));
    for (const std::string& mark : {std::string(), std::string("\xEF\xBB\xBF")}) {
      Report r =
          Check(os, mark + "[properties]\nMASTERPROP={KIT}/master.ini\n[default]\nlaunchercmd={KIT}/prog\n");
      std::vector<std::string> files;
      for (const KitCheck::Finding& f : r.findings) {
        if (f.code == "utf8-bom") files.push_back(f.file);
      }
      std::vector<std::string> want = {r.masterFile};
      // The properties file as the command line gave it (for the other host too).
      if (!mark.empty()) want.insert(want.begin(), r.foreign ? Kit("setup.ini") : r.propertiesFile.value);
      EXPECT_EQ(files, want) << KitCheck::TextReport(r);
    }
  }
}

TEST_F(KitCheckTest, MissingPropertiesFileStopsWithItsStatus) {
  for (Os os : kBothHosts) {
    SCOPED_TRACE(HostRules::Name(os));
    KitCheck::Request request;
    // Check of the fixture is not used here, since it would write a properties file; the "work"
    // folder has none.
    request.launcher = dir_ / "work" + Host::kSep + "setup_console";
    request.host = os;
    Report r = KitCheck::Check(request);
    EXPECT_EQ(r.status, -100);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(Codes(r), std::set<std::string>{"properties-missing"});
    EXPECT_FALSE(r.logHeader);
    // An entry is recorded although no log header would be written.
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(r.log.back().value, "This file is missing: " + r.propertiesFile.value);
  }
}

// --platform chooses the section, and the launcher's own platform entries follow it.
TEST_F(KitCheckTest, PlatformChosenOnTheCommandLine) {
  const std::string ini =
      "[wx6]\nlaunchercmd={KIT}/prog\nMainClass=Wide\n[win]\nlaunchercmd={KIT}/prog\nMainClass=Narrow\n";
  for (Os os : kBothHosts) {
    for (const char* platform : {"wx6", "win"}) {
      SCOPED_TRACE(std::string(HostRules::Name(os)) + ", " + platform);
      Report r = Check(os, ini, {}, "setup_console", platform);
      EXPECT_EQ(r.section, platform);
      EXPECT_EQ(r.platform.source, "--platform");
      ASSERT_EQ(r.argv.size(), 2u);
      // Both sections name the same program and differ only in MainClass, so the first argument
      // tells which section was read.
      EXPECT_EQ(r.argv[1], std::string(platform) == "wx6" ? "Wide" : "Narrow");
      bool wow = false;
      // The entry must appear for wx6 and be absent for win, whichever host is judged.
      for (const KitCheck::LogEntry& e : r.log) wow = wow || e.scope == "EnvCalls::isWow64";
      EXPECT_EQ(wow, std::string(platform) == "wx6");
    }
  }
}

// The other host's notation and rules throughout: its paths, separator and script kind.
TEST_F(KitCheckTest, OtherHostsRulesThroughout) {
  const Os other = HostRules::Built() == Os::kWindows ? Os::kPosix : Os::kWindows;
  const bool windows = other == Os::kWindows;
  Report r = Check(other, "[default]\nlaunchercmd={KIT}/prog\nClasspath=lib/a.jar\n",
                   {"-cleandir", AsWritten(dir_ / "scratch", other)});
  std::string kit = AsWritten(Kit(), other);
  // AsWritten gives forward slashes, while the report shows Windows paths with backslashes.
  if (windows) std::replace(kit.begin(), kit.end(), '/', '\\');
  const std::string sep = windows ? "\\" : "/";
  EXPECT_EQ(r.propertiesFile.value, kit + sep + "setup.ini");
  EXPECT_EQ(r.childDir, kit);
  // The program is put in quotes, the "/" of the Classpath value becomes the judged host's
  // separator, and a blank follows the last argument too.
  EXPECT_EQ(r.commandLine, "\"" + kit + sep + "prog\" lib" + sep + "a.jar ");
  ASSERT_FALSE(r.cleanupScript.empty()) << KitCheck::TextReport(r);
  EXPECT_EQ(r.cleanupScript.substr(r.cleanupScript.rfind('.')), windows ? ".bat" : ".sh");
  EXPECT_NE(r.cleanupText.find(windows ? "rmdir /S /Q" : "rm -rf --"), std::string::npos) << r.cleanupText;
  // Line ends must be CR LF for the Windows script and must not be for the shell script.
  EXPECT_EQ(r.cleanupText.find("\r\n") != std::string::npos, windows);
  EXPECT_EQ(r.cleanupNote, "the number in the name is drawn at random by each run")
      << "ASCII paths read the same in every code page";
  if (windows) {
    // Judged for Windows here: cmd's code page is the Windows machine's, and the report says so.
    const std::string folder = dir_ / "sk\xc3\xb6";
    fs::create_directory(folder);
    Report n = Check(other, "[default]\nlaunchercmd={KIT}/prog\n", {"-cleandir", AsWritten(folder, other)});
    EXPECT_NE(n.cleanupText.find("sk\xc3\xb6"), std::string::npos) << n.cleanupText;
    EXPECT_NE(n.cleanupNote.find("code page"), std::string::npos) << n.cleanupNote;
  }
}

TEST(KitCheckJson, StringsAreEscaped) {
  const struct {
    std::string text, want;
  } cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\" C:\\x", "\"say \\\"hi\\\" C:\\\\x\""},
      {"a\nb\r\tc\x01", "\"a\\nb\\r\\tc\\u0001\""},
      {"Gr\xc3\xbc\xc3\x9f"
       "e",
       "\"Gr\xc3\xbc\xc3\x9f"
       "e\""},
      {"Gr\xfc\xdf"
       "e",
       "\"Gr\\u00fc\\u00df"
       "e\""},
      {"cut \xc3", "\"cut \\u00c3\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(KitCheck::JsonString(c.text), c.want);
  }
}

// The JSON document is well formed and holds what the report holds, whatever the
// values contain.
TEST_F(KitCheckTest, JsonDocumentHoldsTheReport) {
  // The values hold quotes, backslashes, a blank and non-ASCII text, the characters most likely to
  // break the document or to change on the way through the reader.
  Report r =
      Check(HostRules::Built(), "[properties]\nQ=a\"b\\c\n[default]\nlaunchercmd={KIT}/prog\nMainClass=<Q>\n",
            {"two words", "x\"y\\\"",
             "Gr\xc3\xbc\xc3\x9f"
             "e"});
  const std::string text = KitCheck::JsonReport(r);
  json::Value doc;
  std::string error;
  // Stops the test on a parse error, since the comparisons below would then only repeat it.
  ASSERT_TRUE(json::Reader(text).Parse(&doc, &error)) << error << "\n" << text;
  EXPECT_EQ(doc["host"].text, HostRules::Name(HostRules::Built()));
  EXPECT_EQ(doc["child"]["commandLine"].text, r.commandLine);
  EXPECT_EQ(doc["child"]["argv"].Strings(), r.argv);
  EXPECT_EQ(doc["child"]["way"].text, "captured");
  EXPECT_EQ(doc["workingDirectory"]["value"].text, r.workingDir.value);
  EXPECT_TRUE(doc["status"]["value"].IsNull()) << "the child's exit code is not known beforehand";
  EXPECT_EQ(doc["exitCode"].number, r.exitCode);
  EXPECT_EQ(doc["log"]["entries"].items.size(), r.log.size());
  EXPECT_EQ(doc["findings"].items.size(), r.findings.size());
}

}  // namespace
