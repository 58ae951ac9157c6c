// End-to-end: names outside the ANSI code page. The Windows launcher under Wine (code page
// 1252, which lacks "Ł", "ź" and the full-width backslash) never reads a look-alike kit,
// never passes a child an argument changed, never writes a clean-up script for a look-alike
// folder; with USERPROFILE removed its data folder is still the account's. The POSIX
// launcher takes its names as bytes and has none of these faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>

#include "tests/e2e/e2e_harness.h"

using namespace e2e;

namespace {

const std::string kLodz = "\xC5\x81\xC3\xB3" "d\xC5\xBA";  // Łódź, in UTF-8 as the Unix name
const std::string kLookAlikes[] = {"L\xC3\xB3" "dz", "Lodz"};  // Lódz (best fit for 1252), Lodz

class CodePage : public HostTest {
 protected:
  void SetUp() override {
    if (!TheHost().wine) GTEST_SKIP() << "the POSIX launcher takes names as bytes";
    HostTest::SetUp();
  }
  const HostTools& host() const { return TheHost(); }
};

std::vector<std::string> Err(const Kit& kit, const Process& p) {
  std::vector<std::string> err;
  for (const std::string& line : Lines(p.err())) err.push_back(kit.Normalise(line));
  return err;
}

// A kit in a folder named Łódź, with look-alike kits beside it that run the child with
// "other-kit": the launcher reads its own kit (through the folder's short name, which Wine
// gives in ASCII) or stops with status 7, and never runs another kit's command.
TEST_F(CodePage, KitInAFolderOutsideTheCodePageNeverReadsALookAlike) {
  Kit kit(host(), kLodz);
  const std::string child = kit.sandbox() + "/bin/" + host().Exe("test_child");
  CopyExecutable(host().child, child);
  auto ini = [&](const std::string& arg) {
    return "[default]\nlaunchercmd=" + host().IniPath(child) + "\nAddtlArgs_1=" + arg + "\n";
  };
  kit.WriteIni(ini("own-kit"));
  for (const std::string& name : kLookAlikes) {
    const std::string other = kit.MakeDir(name);
    WriteFile(other + "/setup.ini", ini("other-kit"));
  }
  std::unique_ptr<Process> p(kit.Start(kit.LogArgs()));
  Outcome o = kit.Collect(*p);
  for (const std::string& line : o.out) EXPECT_EQ(line.find("other-kit"), std::string::npos) << line;
  if (o.status == 7) {
    // No short name within the code page: the stop of a launcher path that names another.
    EXPECT_TRUE(HasScope(o.entries, "ERROR: LRun::start::modulepath"));
    ASSERT_EQ(Err(kit, *p).size(), 1u);
  } else {
    EXPECT_EQ(o.status, 0);
    ASSERT_FALSE(o.out.empty());
    EXPECT_EQ(o.out[0], "arg[1]=own-kit");
  }
}

// An argument for the child with a character the code page lacks would reach it as "?" or
// a look-alike (a full-width backslash as a real one): nothing is started.
TEST_F(CodePage, ArgumentOutsideTheCodePageNeverReachesTheChildChanged) {
  const std::string fullWidthBackslash = "\xEF\xBC\xBC";
  for (const std::string& arg : {kLodz, "..\\a" + fullWidthBackslash + "..\\b"}) {
    SCOPED_TRACE(arg);
    Kit kit(host());
    kit.WriteChildIni();
    std::vector<std::string> args = kit.LogArgs();
    args.push_back("first");
    args.push_back(arg);
    std::unique_ptr<Process> p(kit.Start(args));
    Outcome o = kit.Collect(*p);
    EXPECT_EQ(o.status, 255) << "-1 as the low eight bits";
    EXPECT_TRUE(o.out.empty()) << "no child started";
    EXPECT_TRUE(HasScope(o.entries, "ERROR: LRun::start::arguments"));
    const std::vector<std::string> err = Err(kit, *p);
    ASSERT_EQ(err.size(), 1u);
    EXPECT_EQ(err[0].rfind("setup_console: An argument for the child holds characters", 0), 0u) << err[0];
  }
}

// "-cleandir" naming a folder outside the code page: the child runs, no script is written,
// and the look-alike folder beside it keeps its files.
TEST_F(CodePage, CleanDirOutsideTheCodePageGetsNoScript) {
  Kit kit(host());
  kit.WriteChildIni();
  const std::string work = kit.MakeDir("work");
  const std::string meant = kit.MakeDir("work/" + kLodz);
  const std::string lookAlike = kit.MakeDir("work/" + kLookAlikes[0]);
  WriteFile(lookAlike + "/keep.txt", "keep");
  Outcome o = kit.Run(Concat(kit.LogArgs(), {"-cleandir", host().HostPath(meant)}), {}, {work});
  EXPECT_EQ(o.status, 0);
  EXPECT_FALSE(o.out.empty()) << "the child ran";
  EXPECT_TRUE(HasScope(o.entries, "WARNING: Launcher::Run::start::cleanup"));
  EXPECT_FALSE(HasScope(o.entries, "INFO: Launcher::Run::start::cleanup"));
  EXPECT_EQ(o.files.size(), 2u) << "the two folders, no script";
  EXPECT_TRUE(Exists(lookAlike + "/keep.txt"));
}

// USERPROFILE removed from the launcher's environment: the data folder is the account's,
// never "\AppData\Local\..." at the root of the current drive.
TEST_F(CodePage, DataFolderWithoutUserProfileIsTheAccounts) {
  Kit kit(host());
  kit.WriteChildIni();
  const std::string command = "set USERPROFILE=&& " + host().HostPath(kit.launcher()) + " -applogloc " +
                              host().HostPath(kit.logFile());
  EnvList env = kit.BaseEnv();
  std::unique_ptr<Process> p(new Process({"/bin/bash", host().wineRun, "cmd", "/c", command}, kit.caller(), env));
  Outcome o = kit.Collect(*p);
  EXPECT_EQ(o.status, 0);
  const auto entry = std::find_if(o.entries.begin(), o.entries.end(),
                                  [](const std::string& e) { return e.rfind("INFO: LRun::start::USERHOME=", 0) == 0; });
  ASSERT_NE(entry, o.entries.end());
  EXPECT_TRUE(std::regex_match(*entry, std::regex("INFO: LRun::start::USERHOME=[A-Za-z]:/.+/AppData/Local/"
                                                  "Tarvok/TarvokPlover")))
      << *entry;
}

// A properties file saved as UTF-16 with a character the code page lacks: the launcher
// reads it as "?", and says so naming the key.
TEST_F(CodePage, Utf16PropertiesOutsideTheCodePageAreWarnedOf) {
  Kit kit(host());
  const std::string text =
      "[default]\r\nlaunchercmd=" + host().IniPath(kit.child()) + "\r\nAddtlArgs_1=" + kLodz + "\r\n";
  // UTF-8 to UTF-16LE with its mark (the text has no character past U+FFFF).
  std::string utf16 = "\xFF\xFE";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned code = c;
    std::size_t width = 1;
    if (c >= 0xE0) {
      code = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
      width = 3;
    } else if (c >= 0xC0) {
      code = ((c & 0x1F) << 6) | (text[i + 1] & 0x3F);
      width = 2;
    }
    utf16 += static_cast<char>(code & 0xFF);
    utf16 += static_cast<char>(code >> 8);
    i += width;
  }
  WriteFile(kit.dir() + "/setup.ini", utf16);
  Outcome o = kit.Run(kit.LogArgs());
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(std::find(o.entries.begin(), o.entries.end(),
                      "WARNING: DataControl::GetProperties::codepage=[default] AddtlArgs_1 in <KIT>/setup.ini holds "
                      "characters that the system's code page lacks: the launcher reads each of them as \"?\""),
            o.entries.end());
}

}  // namespace
