#include "cleanup/clean_proc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "env/env_calls.h"
#include "env/host_env.h"
#include "guard/test_process.h"
#include "tests/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using testing_support::LogCapture;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

TEST(CleanScriptText, BatchLines) {
  EXPECT_EQ(CleanScript::BatchText("C:\\Temp\\", "C:\\Temp\\kit", "C:\\Temp\\clean_setup_console_123.bat"),
            "sleep 2\r\n"
            "cd /d \"C:\\Temp\\\"\r\n"
            "rmdir /S /Q \"C:\\Temp\\kit\"\r\n"
            "del \"C:\\Temp\\clean_setup_console_123.bat\"\r\n");
  EXPECT_EQ(CleanScript::BatchText("D:\\a b&(c)%d%\\", "kit%x", "D:\\a b&(c)%d%\\clean_a%b_7.bat"),
            "sleep 2\r\n"
            "cd /d \"D:\\a b&(c)%%d%%\\\"\r\n"
            "rmdir /S /Q \"kit%%x\"\r\n"
            "del \"D:\\a b&(c)%%d%%\\clean_a%%b_7.bat\"\r\n");
}

TEST(CleanScriptText, ShellLines) {
  EXPECT_EQ(CleanScript::ShellText("/tmp/", "/tmp/kit", "/tmp/clean_setup_console_123.sh"),
            "sleep 2\n"
            "cd '/tmp/' || exit 1\n"
            "rm -rf -- '/tmp/kit'\n"
            "rm -f -- '/tmp/clean_setup_console_123.sh'\n");
  EXPECT_EQ(CleanScript::ShellText("/it's $x/", "-kit'", "/it's $x/clean_a_1.sh"),
            "sleep 2\n"
            "cd '/it'\\''s $x/' || exit 1\n"
            "rm -rf -- '-kit'\\'''\n"
            "rm -f -- '/it'\\''s $x/clean_a_1.sh'\n");
  EXPECT_EQ(CleanScript::ScriptName("setup_console", 123, ".sh"), "clean_setup_console_123.sh");
}

// The removal line must name the clean directory once the script has changed into root.
TEST(CleanScriptRoot, RootAndTarget) {
  struct Case {
    const char* dir;
    const char* full;
    bool qualified;
    char sep;
    bool ok;
    const char* root;
    const char* target;
  };
  const Case cases[] = {
      {"C:\\Temp\\kit", "C:\\Temp\\kit", true, '\\', true, "C:\\Temp\\", "C:\\Temp\\kit"},
      {"kit", "C:\\Work\\kit", false, '\\', true, "C:\\Work\\", "kit"},
      {"sub\\kit", "C:\\Work\\sub\\kit", false, '\\', true, "C:\\Work\\sub\\", "kit"},
      {"\\Temp\\kit", "C:\\Temp\\kit", false, '\\', true, "C:\\Temp\\", "kit"},
      {"D:kit", "D:\\Work\\kit", false, '\\', true, "D:\\Work\\", "kit"},
      {"/a/b/../kit", "/a/kit", true, '/', true, "/a/", "/a/b/../kit"},
      {"sub/./kit", "/w/sub/kit", false, '/', true, "/w/sub/", "kit"},
      {"/.", "/", true, '/', false, "", ""},
      {"C:\\", "C:\\", true, '\\', false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    std::string root, target;
    EXPECT_EQ(CleanScript::SplitRoot(c.dir, c.full, c.qualified, c.sep, &root, &target), c.ok);
    if (c.ok) {
      EXPECT_EQ(root, c.root);
      EXPECT_EQ(target, c.target);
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
  return "sleep 2\r\ncd /d " + q(root) + "\r\nrmdir /S /Q " + q(target) + "\r\ndel " + q(script) + "\r\n";
#else
  auto q = [](std::string s) {
    std::string out;
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return "'" + out + "'";
  };
  return "sleep 2\ncd " + q(root) + " || exit 1\nrm -rf -- " + q(target) + "\nrm -f -- " + q(script) + "\n";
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
    savedCwd_ = Host::CurrentDir();
    root_ = Host::FullPath(dir_.path()) + Host::kSep;
    fs::create_directory(dir_ / "kit");
  }
  void TearDown() override {
    Host::SetCurrentDir(savedCwd_);
    EnvCalls::SetModulePath(savedModule_);
  }
  std::vector<std::string> Logged(const std::string& root, const std::string& script) {
    return {"INFO: Launcher::Run::start::cleanroot=" + root,
            "INFO: Run::CreateCleanProc::cleanfile=" + script,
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
#ifndef _WIN32
  struct stat st;
  ASSERT_EQ(stat(script.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
#endif
  // A file is cleaned the same way.
  WriteFile(dir_ / "file.txt", "x");
  std::string second = Run::CreateCleanProc(dir_ / "file.txt");
  ExpectScriptName(second, root_);
  EXPECT_NE(second, script);
  EXPECT_EQ(ReadFile(second), Expected(root_, dir_ / "file.txt", second));
}

TEST_F(CleanProcTest, RelativeFolderNamedFromItsRoot) {
  fs::create_directories(fs::path(dir_.path()) / "sub" / "kit");
  ASSERT_TRUE(Host::SetCurrentDir(dir_.path()));
  struct Case {
    std::string dir, root;
  };
  const Case cases[] = {{"kit", root_},
                        {std::string("sub") + Host::kSep + "kit", root_ + "sub" + Host::kSep}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    std::string script = Run::CreateCleanProc(c.dir);
    ExpectScriptName(script, c.root);
    EXPECT_EQ(ReadFile(script), Expected(c.root, "kit", script));
  }
}

TEST_F(CleanProcTest, NoScriptForMissingFolderOrFinalSeparator) {
  std::vector<std::string> cases = {dir_ / "missing", dir_ / "kit" + Host::kSep, "",
                                    dir_.path() + Host::kSep};
#ifdef _WIN32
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
    std::srand(41 + plant);
    std::string taken = root_ + "clean_setup_console_" + std::to_string(std::rand() % 32768) + kExt;
    std::srand(41 + plant);
    if (plant == kFile) WriteFile(taken, "old");
    if (plant == kFolder) fs::create_directory(taken);
#ifndef _WIN32
    if (plant == kLink || plant == kDanglingLink) {
      std::string target = plant == kLink ? victim : dir_ / "planted";
      ASSERT_EQ(symlink(target.c_str(), taken.c_str()), 0);
    }
#endif
    LogCapture log;
    std::string script = Run::CreateCleanProc(dir_ / "kit");
    ExpectScriptName(script, root_);
    EXPECT_NE(script, taken);
    EXPECT_EQ(log.Entries(), Logged(root_, script));
    if (plant == kFile) {
      EXPECT_EQ(ReadFile(taken), "old");
    }
    EXPECT_EQ(ReadFile(victim), "keep");
    EXPECT_FALSE(fs::exists(dir_ / "planted"));
  }
}

// Runs the script for real from another folder (on Windows another drive) that holds a
// folder of the same name: only the clean directory goes, and the script with it.
TEST_F(CleanProcTest, ScriptRemovesTheFolderThroughAnAwkwardRoot) {
  TempDir caller;
  fs::create_directory(caller / "kit");
#ifdef _WIN32
  // Wine maps the Unix root to Z:; the temporary folder is on C:.
  std::string base = "Z:\\tmp";
  if (!Host::IsDirectory(base) || std::toupper(static_cast<unsigned char>(caller.path()[0])) == 'Z') {
    GTEST_SKIP() << "no second drive";
  }
  std::string top = base + "\\lt_clean_" + std::to_string(std::rand());
  std::string root = top + "\\a b&(c)%d% x";
#else
  std::string top = dir_ / "top";
  std::string root = top + "/a b&(c)%d% 'x'";
#endif
  fs::create_directories(root + Host::kSep + "kit" + Host::kSep + "inner");
  WriteFile(root + Host::kSep + "kit" + Host::kSep + "inner" + Host::kSep + "f", "x");
  fs::create_directory(root + Host::kSep + "keep");
  ASSERT_TRUE(Host::SetCurrentDir(root));
  std::string script = Run::CreateCleanProc("kit");
  ASSERT_TRUE(Host::SetCurrentDir(savedCwd_));
  ASSERT_FALSE(script.empty());

  test_process::Child child;
#ifdef _WIN32
  std::string quoted;
  for (char c : script) quoted += c == '%' ? std::string("%%") : std::string(1, c);
  WriteFile(caller / "runner.bat", "\"" + quoted + "\"\r\n");
  ASSERT_TRUE(child.Start({"cmd.exe", "/c", "runner.bat"}, caller.path()));
#else
  ASSERT_TRUE(child.Start({"sh", script}, caller.path()));
#endif
  child.CloseInput();
  child.ReadAll();
  child.Wait();
  EXPECT_FALSE(fs::exists(root + Host::kSep + "kit"));
  EXPECT_FALSE(fs::exists(script));
  EXPECT_TRUE(fs::is_directory(root + Host::kSep + "keep"));
  EXPECT_TRUE(fs::is_directory(caller / "kit"));
  std::error_code ec;
  fs::remove_all(top, ec);
}

}  // namespace
