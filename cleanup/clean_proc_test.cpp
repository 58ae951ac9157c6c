#include "cleanup/clean_proc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "env/env_calls.h"
#include "env/host_env.h"
#include "env/mbcs.h"
#include "env/system.h"
#include "tests/support/host_reads.h"
#include "tests/support/test_process.h"
#include "tests/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#else
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#endif

namespace fs = std::filesystem;
using testing_support::LogCapture;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// The host's reads, with the script numbers and the answers about links put in.
class PutInReads : public testing_support::HostAnsweredReads {
 public:
  std::vector<std::uint64_t> numbers;  // the draws' 64 bits
  std::set<std::string> links;

  bool Rand(std::uint64_t* bits) override {
    if (numbers.empty()) {
      ADD_FAILURE() << "more numbers drawn than put in";
      return false;
    }
    *bits = numbers.front();
    numbers.erase(numbers.begin());
    return true;
  }
  bool IsLink(const std::string& path) override { return links.count(path) > 0 || HostReads().IsLink(path); }
};

// Which folders are cleaned at all, from the text the caller gave after "-cleandir":
// another option cut out of the value, or blanks a POSIX name holds, name another folder.
TEST(CleanScriptDecision, NamedAsGiven) {
  struct Case {
    const char* cleanDir;
    const char* given;
    bool windows, posix;
  };
  const Case cases[] = {
      {"/x/app", "/x/app", true, true},
      {"/x/app", "/x/app-console", false, false},
      {"C:\\a b", "C:\\a b", true, true},
      {"/x/dir", "/x/dir ", true, false},  // Windows drops blanks at the end of a name
      {"/x/dir", "/x/dir  ", true, false},
      {"/x/dir", " /x/dir", false, false},
      {"x", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cleanDir) + " / " + c.given);
    EXPECT_EQ(CleanScript::NamedAsGiven(c.cleanDir, c.given, true), c.windows);
    EXPECT_EQ(CleanScript::NamedAsGiven(c.cleanDir, c.given, false), c.posix);
  }
}

// The script file made is the one at its name: what the system says of the open file
// against its folder and name (Windows; links and junctions Wine cannot show).
TEST(CleanScriptDecision, FinalPathNamesTheFileMade) {
  struct Case {
    const char* folder;
    const char* name;
    const char* file;
    bool same;
  };
  const Case cases[] = {
      {"\\\\?\\C:\\Temp", "clean_a_1.bat", "\\\\?\\C:\\Temp\\clean_a_1.bat", true},
      {"\\\\?\\C:\\", "clean_a_1.bat", "\\\\?\\C:\\clean_a_1.bat", true},
      {"\\\\?\\C:\\Temp", "clean_a_1.bat", "\\\\?\\c:\\temp\\CLEAN_A_1.BAT", true},
      // The name was a link: the file made lies elsewhere.
      {"\\\\?\\C:\\Temp", "clean_a_1.bat", "\\\\?\\C:\\Windows\\System32\\x.bat", false},
      {"\\\\?\\C:\\Temp", "clean_a_1.bat", "\\\\?\\D:\\Temp\\clean_a_1.bat", false},
      {"\\\\?\\C:\\Temp", "clean_a_1.bat", "\\\\?\\C:\\Temp\\sub\\clean_a_1.bat", false},
      {"", "clean_a_1.bat", "\\\\?\\C:\\Temp\\clean_a_1.bat", false},  // no answer: not taken for one
      {"\\\\?\\C:\\Temp", "clean_a_1.bat", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(CleanScript::FinalPathNames(c.folder, c.name, c.file), c.same);
  }
}

const char kBatchStart[] =
    "@echo off\r\n"
    "setlocal DisableDelayedExpansion\r\n"
    "\"%SystemRoot%\\System32\\ping.exe\" -n 3 127.0.0.1 >nul\r\n";

TEST(CleanScriptText, BatchLines) {
  EXPECT_EQ(CleanScript::BatchText("C:\\Temp\\", "C:\\Temp\\kit", "C:\\Temp\\clean_setup_console_123.bat"),
            kBatchStart +
            std::string("cd /d \"C:\\Temp\\\"\r\n")
            + "if errorlevel 1 exit /b 1\r\n"
            "rmdir /S /Q \"C:\\Temp\\kit\"\r\n"
            "del \"C:\\Temp\\clean_setup_console_123.bat\"\r\n");
  EXPECT_EQ(
      CleanScript::BatchText("D:\\a b&(c)%d%\\", "D:\\a b&(c)%d%\\kit%x", "D:\\a b&(c)%d%\\clean_a%b_7.bat"),
      kBatchStart + std::string("cd /d \"D:\\a b&(c)%%d%%\\\"\r\n") +
          "if errorlevel 1 exit /b 1\r\n"
      "rmdir /S /Q \"D:\\a b&(c)%%d%%\\kit%%x\"\r\n"
      "del \"D:\\a b&(c)%%d%%\\clean_a%%b_7.bat\"\r\n");
  // A network path: cd cannot enter it, and the folder would be left; pushd maps the share.
  EXPECT_EQ(CleanScript::BatchText("\\\\srv\\share\\kits\\", "\\\\srv\\share\\kits\\kit",
                                   "\\\\srv\\share\\kits\\clean_s_1.bat"),
            kBatchStart + std::string("pushd \"\\\\srv\\share\\kits\\\"\r\n") +
                "if errorlevel 1 exit /b 1\r\n"
                "rmdir /S /Q \"\\\\srv\\share\\kits\\kit\"\r\n"
                "popd\r\n"
                "del \"\\\\srv\\share\\kits\\clean_s_1.bat\"\r\n");
}

TEST(CleanScriptText, ShellLines) {
  EXPECT_EQ(CleanScript::ShellText("/tmp/", "/tmp/kit", "/tmp/clean_setup_console_123.sh"),
            "#!/bin/sh\n"
            "sleep 2\n"
            "cd '/tmp/' || exit 1\n"
            "rm -rf -- '/tmp/kit'\n"
            "rm -f -- '/tmp/clean_setup_console_123.sh'\n");
  EXPECT_EQ(CleanScript::ShellText("/it's $x/", "/it's $x/-kit'", "/it's $x/clean_a_1.sh"),
            "#!/bin/sh\n"
            "sleep 2\n"
            "cd '/it'\\''s $x/' || exit 1\n"
            "rm -rf -- '/it'\\''s $x/-kit'\\'''\n"
            "rm -f -- '/it'\\''s $x/clean_a_1.sh'\n");
  EXPECT_EQ(CleanScript::ScriptName("setup_console", 123, ".sh"), "clean_setup_console_123.sh");
}

// The removal names the full path, whatever the script's current directory.
TEST(CleanScriptRoot, RootAndTarget) {
  struct Case {
    const char* full;
    char sep;
    const char* root;  // null: no script
  };
  const Case cases[] = {
      {"C:\\Temp\\kit", '\\', "C:\\Temp\\"},
      {"C:\\Work\\sub\\kit", '\\', "C:\\Work\\sub\\"},
      {"\\\\server\\share\\kit", '\\', "\\\\server\\share\\"},
      {"/a/kit", '/', "/a/"},
      {"/a", '/', "/"},
      {"/", '/', nullptr},
      {"C:\\", '\\', nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.full);
    std::string root, target;
    EXPECT_EQ(CleanScript::SplitRoot(c.full, c.sep, &root, &target), c.root != nullptr);
    if (c.root) {
      EXPECT_EQ(root, c.root);
      EXPECT_EQ(target, c.full);
    }
  }
}

// cmd reads the script in the OEM code page: each path in its OEM form, else its short
// form's, else no script. Conversions put in: "ö" has an OEM form ("o" here), "€" none;
// short paths exist where listed.
TEST(CleanScriptText, PathsWrittenForCmd) {
  const std::string euro = "\xe2\x82\xac";
  const std::map<std::string, std::string> shortPaths = {{"C:\\k" + euro + "\\", "C:\\K~1\\"},
                                                         {"C:\\k" + euro + "\\kit", "C:\\K~1\\KIT"},
                                                         {"C:\\a\\kit" + euro, "C:\\a\\KIT~1"}};
  CleanScript::CmdConversions host{[&](const std::string& ansi, std::string* oem) {
                                     if (ansi.find(euro) != std::string::npos) return false;
                                     *oem = Mbcs::ReplaceAll(ansi, "\xc3\xb6", "o");
                                     return true;
                                   },
                                   [&](const std::string& path, std::string* shortPath) {
                                     auto it = shortPaths.find(path);
                                     if (it == shortPaths.end()) return false;
                                     *shortPath = it->second;
                                     return true;
                                   }};
  struct Case {
    std::string root, target, name;
    std::vector<std::string> want;  // root, target and script as written; or the path refused
  };
  const Case cases[] = {
      {"C:\\k\xc3\xb6\\", "C:\\k\xc3\xb6\\kit", "c.bat", {"C:\\ko\\", "C:\\ko\\kit", "C:\\ko\\c.bat"}},
      {"C:\\k" + euro + "\\",
       "C:\\k" + euro + "\\kit",
       "c.bat",
       {"C:\\K~1\\", "C:\\K~1\\KIT", "C:\\K~1\\c.bat"}},
      {"C:\\a\\", "C:\\a\\kit" + euro, "c.bat", {"C:\\a\\", "C:\\a\\KIT~1", "C:\\a\\c.bat"}},
      {"C:\\b" + euro + "\\", "C:\\b" + euro + "\\kit", "c.bat", {"C:\\b" + euro + "\\"}},
      {"C:\\a\\", "C:\\a\\x" + euro, "c.bat", {"C:\\a\\x" + euro}},
      {"C:\\a\\", "C:\\a\\kit", "c" + euro + ".bat", {"C:\\a\\c" + euro + ".bat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::string text, failed;
    bool ok = CleanScript::ForCmd(c.root, c.target, c.root + c.name, host, &text, &failed);
    EXPECT_EQ(ok, c.want.size() == 3);
    if (ok) {
      EXPECT_EQ(text, CleanScript::BatchText(c.want[0], c.want[1], c.want[2]));
    } else {
      EXPECT_EQ(failed, c.want[0]);
    }
  }
}

#ifdef _WIN32
const char kExt[] = ".bat";
#else
const char kExt[] = ".sh";
#endif

// The script text as this host writes it.
std::string Expected(const std::string& root, const std::string& target, const std::string& script) {
#ifdef _WIN32
  auto q = [](std::string s) {
    std::string out;
    for (char c : s) out += c == '%' ? std::string("%%") : std::string(1, c);
    return "\"" + out + "\"";
  };
  return kBatchStart + std::string("cd /d ") + q(root) + "\r\nif errorlevel 1 exit /b 1\r\nrmdir /S /Q " +
         q(target) + "\r\ndel " + q(script) + "\r\n";
#else
  auto q = [](std::string s) {
    std::string out;
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return "'" + out + "'";
  };
  return "#!/bin/sh\nsleep 2\ncd " + q(root) + " || exit 1\nrm -rf -- " + q(target) + "\nrm -f -- " +
         q(script) + "\n";
#endif
}

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class CleanProcTest : public testing::Test {
 protected:
  void SetUp() override {
    savedModule_ = EnvCalls::ModulePath();
    EnvCalls::SetModulePath(dir_ / "setup_console.exe");
    savedCwd_ = Host::CurrentDir().text;
    root_ = Host::FullPath(dir_.path()).text + Host::kSep;
    fs::create_directory(dir_ / "kit");
  }
  void TearDown() override {
    Host::SetCurrentDir(savedCwd_);
    EnvCalls::SetModulePath(savedModule_);
  }
  std::vector<std::string> Logged(const std::string& root, const std::string& script) {
    return {"INFO: Launcher::Run::start::cleanroot=" + root,
            "INFO: Run::CreateCleanProc::cleanfile=" + script};
  }
  // "clean_setup_console_<n><ext>" in root, n from 0 to 32767 without leading zeros.
  void ExpectScriptName(const std::string& script, const std::string& root) {
    std::string prefix = root + "clean_setup_console_";
    ASSERT_EQ(script.compare(0, prefix.size(), prefix), 0) << script;
    ASSERT_GT(script.size(), prefix.size() + std::string(kExt).size());
    std::string number =
        script.substr(prefix.size(), script.size() - prefix.size() - std::string(kExt).size());
    EXPECT_EQ(script.substr(script.size() - std::string(kExt).size()), kExt);
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
    EXPECT_TRUE(number == "0" || number[0] != '0') << number;
    EXPECT_LE(std::stol(number), 32767);
  }

  TempDir dir_;
  LogCapture log_;
  std::string savedModule_, savedCwd_, root_;
};

TEST_F(CleanProcTest, ScriptBesideAnExistingFolder) {
  std::string kit = dir_ / "kit";
  std::string script = Run::CreateCleanProc(kit);
  ExpectScriptName(script, root_);
  EXPECT_EQ(ReadFile(script), Expected(root_, kit, script));
  EXPECT_EQ(log_.Entries(), Logged(root_, script));
  EXPECT_TRUE(fs::is_directory(kit));  // the script is not run
  // For the account alone: cmd reads the script line by line while it runs, so nobody
  // else may change it meanwhile, whatever its folder lets other users do.
#ifndef _WIN32
  struct stat st;
  ASSERT_EQ(stat(script.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
#else
  HANDLE file = CreateFileA(script.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL dacl = nullptr;
  ASSERT_EQ(GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(file);
  char* text = nullptr;
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                   &text, nullptr));
  const std::string sddl = text;
  LocalFree(text);
  LocalFree(sd);
  const std::string sid = Host::AccountSid();
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  if (ntdll && GetProcAddress(ntdll, "wine_get_version")) {
    // Wine keeps a file's list as its Unix mode (0600 for this one): SYSTEM and the
    // account, and nobody else (with the folder's list, Everyone could read it).
    EXPECT_EQ(sddl, "D:(A;;FA;;;SY)(A;;FA;;;" + sid + ")");
  } else {
    EXPECT_EQ(sddl, Host::PrivateFileSddl(sid));
  }
#endif
  // A file is cleaned the same way.
  WriteFile(dir_ / "file.txt", "x");
  std::string second = Run::CreateCleanProc(dir_ / "file.txt");
  ExpectScriptName(second, root_);
  EXPECT_NE(second, script);
  EXPECT_EQ(ReadFile(second), Expected(root_, dir_ / "file.txt", second));
}

// A folder written relative, or with "." and "..", is named by its full path made
// without them ("rm" refuses a path ending in ".." and would leave the folder).
TEST_F(CleanProcTest, FolderNamedByItsNormalFullPath) {
  const char sep = Host::kSep;
  fs::create_directories(fs::path(dir_.path()) / "sub" / "kit");
  ASSERT_TRUE(Host::SetCurrentDir(dir_.path()));
  struct Case {
    std::string dir, root, target;
  };
  const std::string sub = root_ + "sub" + sep;
  const Case cases[] = {
      {"kit", root_, root_ + "kit"},
      {std::string("sub") + sep + "kit", sub, sub + "kit"},
      {std::string("sub") + sep + "." + sep + "kit", sub, sub + "kit"},
      {std::string("sub") + sep + "kit" + sep + "..", root_, root_ + "sub"},
      {dir_ / "sub" + sep + "kit" + sep + sep + ".." + sep + "kit" + sep + ".", sub, sub + "kit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    std::string script = Run::CreateCleanProc(c.dir);
    ExpectScriptName(script, c.root);
    EXPECT_EQ(ReadFile(script), Expected(c.root, c.target, script));
  }
}

TEST_F(CleanProcTest, NoScriptForMissingFolderOrFinalSeparator) {
  std::vector<std::string> cases = {dir_ / "missing", dir_ / "kit" + Host::kSep, "",
                                    dir_.path() + Host::kSep};
#ifndef _WIN32
  cases.push_back("/..");  // the file-system root, once normalised
  cases.push_back("/.");
#else
  cases.push_back(dir_ / "k?t");
  cases.push_back(dir_ / "k*");
  cases.push_back(dir_ / "kit/");
#endif
  for (const std::string& dir : cases) {
    SCOPED_TRACE(dir);
    LogCapture log;
    EXPECT_EQ(Run::CreateCleanProc(dir), "");
    EXPECT_EQ(log.Entries(), std::vector<std::string>{"INFO: Launcher::Run::start::cleanroot="});
  }
  EXPECT_EQ(Listing(dir_.path()), std::vector<std::string>{"kit"});
}

// A name taken when the script is made, by a file, a folder or a link planted there, is
// left alone and another number drawn.
TEST_F(CleanProcTest, TakenNameIsDrawnAgain) {
  std::string victim = dir_ / "victim.txt";
  WriteFile(victim, "keep");
  enum Plant { kFile, kFolder, kLink, kDanglingLink };
  std::vector<Plant> plants = {kFile, kFolder};
#ifndef _WIN32
  plants.push_back(kLink);
  plants.push_back(kDanglingLink);
#endif
  for (Plant plant : plants) {
    SCOPED_TRACE(plant);
    const int number = 100 + plant;
    std::string taken = root_ + "clean_setup_console_" + std::to_string(number) + kExt;
    if (plant == kFile) WriteFile(taken, "old");
    if (plant == kFolder) fs::create_directory(taken);
#ifndef _WIN32
    if (plant == kLink || plant == kDanglingLink) {
      std::string target = plant == kLink ? victim : dir_ / "planted";
      ASSERT_EQ(symlink(target.c_str(), taken.c_str()), 0);
    }
#endif
    PutInReads reads;
    reads.numbers = {static_cast<std::uint64_t>(number), 7000u + plant};
    SystemScope scope(HostEffects(), reads);
    LogCapture log;
    std::string script = Run::CreateCleanProc(dir_ / "kit");
    EXPECT_EQ(script, root_ + "clean_setup_console_" + std::to_string(7000 + plant) + kExt);
    EXPECT_EQ(log.Entries(), Logged(root_, script));
    if (plant == kFile) {
      EXPECT_EQ(ReadFile(taken), "old");
    }
    EXPECT_EQ(ReadFile(victim), "keep");
    EXPECT_FALSE(fs::exists(dir_ / "planted"));
  }
}

// Anyone who can write the clean folder's parent can make every name of 0 to 32767: past
// those draws the number is the whole 64 bits, so a script is still written; only when
// every draw is taken is none (told).
TEST_F(CleanProcTest, EveryShortNameTakenGivesALongerNumber) {
  // Every draw the same bits: short number 5, long number `bits`.
  const std::uint64_t bits = 0xA1B2C3D4E5F60005ull;
  const std::string shortName = root_ + "clean_setup_console_5" + kExt;
  const std::string longName = root_ + "clean_setup_console_" + std::to_string(bits) + kExt;
  WriteFile(shortName, "taken");
  for (bool longTaken : {false, true}) {
    SCOPED_TRACE(longTaken ? "the long name taken too" : "the long name free");
    if (longTaken) WriteFile(longName, "taken");
    PutInReads reads;
    reads.numbers.assign(CleanScript::kNumberDraws, bits);
    SystemScope scope(HostEffects(), reads);
    LogCapture log;
    const std::string script = Run::CreateCleanProc(dir_ / "kit");
    EXPECT_EQ(reads.numbers.size(), longTaken ? 0u : CleanScript::kNumberDraws - CleanScript::kShortNumberDraws - 1u)
        << "every short draw taken, then the first long one free";
    if (longTaken) {
      EXPECT_EQ(script, "");
      EXPECT_EQ(log.Entries().back(), "WARNING: Run::CreateCleanProc::cleanfile=" + root_);
    } else {
      EXPECT_EQ(script, longName);
      EXPECT_NE(ReadFile(longName), "taken");
    }
    EXPECT_EQ(ReadFile(shortName), "taken");
  }
}

TEST(CleanScriptDecision, NumberIsShortForTheFirstDrawsOnly) {
  const std::uint64_t bits = 0xFFFFFFFFFFFF8001ull;
  EXPECT_EQ(CleanScript::ScriptNumber(bits, 0), 1u);
  EXPECT_EQ(CleanScript::ScriptNumber(0x7FFF, CleanScript::kShortNumberDraws - 1), 32767u);
  EXPECT_EQ(CleanScript::ScriptNumber(bits, CleanScript::kShortNumberDraws), bits);
  EXPECT_EQ(CleanScript::ScriptName("a", bits, ".sh"), "clean_a_18446744073709518849.sh");
}

// A clean folder that is itself a link (a junction or another reparse point on Windows)
// gets no script: its path would be resolved again when the script runs. Links on the
// way to it are the system's business.
TEST_F(CleanProcTest, NoScriptForAFolderThatIsALink) {
  const std::string kit = dir_ / "kit";
  std::vector<std::string> links = {kit};
#ifndef _WIN32
  fs::create_directory_symlink(kit, dir_ / "link");
  links.push_back(dir_ / "link");
#endif
  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    PutInReads reads;
    if (link == kit) reads.links = {kit};  // as Windows answers for a junction
    SystemScope scope(HostEffects(), reads);
    LogCapture log;
    EXPECT_EQ(Run::CreateCleanProc(link), "");
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"WARNING: Run::CreateCleanProc::link=" + link,
                                                       "INFO: Launcher::Run::start::cleanroot="}));
  }
  EXPECT_EQ(Listing(dir_.path()).size(), links.size()) << "no script";
}

// Runs the script for real from another folder (on Windows another drive) that holds a
// folder of the same name: only the clean directory goes, and the script with it. The
// roots are awkward for the interpreter: its special characters; characters that cmd
// reads in another code page than the launcher writes; one with no form in that page.
TEST_F(CleanProcTest, ScriptRemovesTheFolderThroughAnAwkwardRoot) {
#ifdef _WIN32
  // Wine maps the Unix root to Z:; the temporary folder is on C:.
  const std::string base = "Z:\\tmp";
  if (!Host::IsDirectory(base) || std::toupper(static_cast<unsigned char>(dir_.path()[0])) == 'Z') {
    GTEST_SKIP() << "no second drive";
  }
  // Z:\tmp is the machine's own /tmp, shared by every Wine prefix's test runs at once:
  // the name is drawn afresh for each run (rand() gives every run the same one).
  const std::string top = base + "\\lt_clean_" + std::to_string(GetCurrentProcessId()) + "_" +
                          std::to_string(std::random_device{}());
  // "öü" have a form in the OEM code page, "Š" has none (ANSI 1252, OEM 437 under Wine).
  const bool westernPages = GetACP() == 1252 && GetOEMCP() != 1252;
  const std::vector<std::string> roots = {"a b&(c)%d% x", "k\xf6\xfc", "x\x8a y"};
#else
  const std::string top = dir_ / "top";
  const std::vector<std::string> roots = {"a b&(c)%d% 'x'", "k\xc3\xb6\xc3\xbc"};
#endif
  struct RemovedAtEnd {
    std::string path;
    ~RemovedAtEnd() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } removeTop{top};
  for (const std::string& name : roots) {
    SCOPED_TRACE(name);
#ifdef _WIN32
    if (name[0] != 'a' && !westernPages) continue;
#endif
    // Made and checked through the system's narrow calls, in the launcher's code page.
    const char sep = Host::kSep;
    const std::string root = top + sep + name;
    TempDir caller;
    fs::create_directory(caller / "kit");
    ASSERT_EQ(Host::CreateFolderTree(root + sep + "kit" + sep + "inner"), Host::kFolderCreated);
    WriteFile(root + sep + "kit" + sep + "inner" + sep + "f", "x");
    ASSERT_EQ(Host::CreateFolderTree(root + sep + "keep"), Host::kFolderCreated);
    ASSERT_TRUE(Host::SetCurrentDir(root));
    std::string script = Run::CreateCleanProc("kit");
    ASSERT_TRUE(Host::SetCurrentDir(savedCwd_));
    ASSERT_FALSE(script.empty());

    test_process::Child child;
#ifdef _WIN32
    // The path reaches cmd through the environment, in full and unparsed.
    testing_support::ScopedEnv path("LT_CLEAN_SCRIPT", script.c_str());
    ASSERT_TRUE(child.Start({"cmd.exe", "/c", "call", "\"%LT_CLEAN_SCRIPT%\""}, caller.path()));
#else
    ASSERT_TRUE(child.Start({script}, caller.path())) << "runs by itself";
#endif
    child.CloseInput();
    std::string output = child.ReadAll();
    child.Wait();
    EXPECT_FALSE(Host::PathExists(root + sep + "kit")) << output;
    EXPECT_FALSE(Host::PathExists(script));
    EXPECT_TRUE(Host::IsDirectory(root + sep + "keep"));
    EXPECT_TRUE(fs::is_directory(caller / "kit"));
  }
}

}  // namespace
