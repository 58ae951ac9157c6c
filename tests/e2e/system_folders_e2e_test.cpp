// End-to-end: the folders the Windows launcher takes from the system rather than from its
// properties file (TMP, TEMP, USERPROFILE, the folder it is started in and the relative
// paths made full against it), named in characters the ANSI code page lacks. Under Wine
// (code page 1252, which lacks "Ł" and "ź"), with look-alike folders beside each one, the
// launcher uses the folder itself, by its short name, or stops with status 7 before it
// makes or writes anything; it never touches a look-alike. The POSIX launcher takes its
// names as bytes and has none of this.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "tests/e2e/e2e_harness.h"

using namespace e2e;

namespace {

const std::string kLodz = "\xC5\x81\xC3\xB3" "d\xC5\xBA";  // Łódź, in UTF-8 as the Unix name
const std::string kLookAlikes[] = {"L\xC3\xB3" "dz", "Lodz"};  // Lódz (best fit for 1252), Lodz

class SystemFolders : public HostTest {
 protected:
  void SetUp() override {
    if (!TheHost().wine) GTEST_SKIP() << "the POSIX launcher takes names as bytes";
    HostTest::SetUp();
    if (IsSkipped()) return;
    kit_ = std::make_unique<Kit>(h());
    kit_->WriteChildIni();
    meant_ = kit_->MakeDir(kLodz);
    for (const std::string& name : kLookAlikes) lookAlikes_.push_back(kit_->MakeDir(name));
  }
  const HostTools& h() const { return TheHost(); }

  // The launcher started by cmd from `from` (a Unix folder), after cmd's "set" of each
  // variable ("TMP=Z:\..."; "TMP=" removes it): Wine gives a Windows program the temporary
  // and profile folders of its prefix, whatever the Unix environment holds.
  std::unique_ptr<Process> Start(const std::string& from, const std::vector<std::string>& sets,
                                 const std::vector<std::string>& args) const {
    std::string command;
    for (const std::string& s : sets) command += "set " + s + "&& ";
    command += h().HostPath(kit_->launcher());
    for (const std::string& a : args) command += " " + a;
    return std::unique_ptr<Process>(
        new Process({"/bin/bash", h().wineRun, "cmd", "/c", command}, from, kit_->BaseEnv()));
  }

  // The look-alike folders are as they were made: empty.
  void ExpectLookAlikesUntouched() const {
    for (const std::string& dir : lookAlikes_) EXPECT_TRUE(ListDir(dir).empty()) << dir;
  }

  // A stop with status 7 before anything is made or written: one line on standard error
  // naming what named the folder, and no log.
  void ExpectStop(Process& p, int status, const std::string& source) const {
    EXPECT_EQ(status, 7) << p.out() << p.err();
    const std::vector<std::string> err = Lines(p.err());
    ASSERT_EQ(err.size(), 1u) << p.err();
    EXPECT_EQ(err[0].rfind("setup_console: " + source + " is ", 0), 0u) << err[0];
    EXPECT_NE(err[0].find("has no short form"), std::string::npos) << err[0];
    EXPECT_NE(err[0].find("(status 7)"), std::string::npos) << err[0] << ": no log named";
    EXPECT_TRUE(p.out().empty()) << "no child started";
    EXPECT_FALSE(Exists(kit_->logFile())) << "nothing written";
  }

  std::string LogArg() const { return "-applogloc " + h().HostPath(kit_->logFile()); }

  std::unique_ptr<Kit> kit_;
  std::string meant_;
  std::vector<std::string> lookAlikes_;
};

// The entry's value, or empty.
std::string EntryValue(const Outcome& o, const std::string& levelAndScope) {
  const std::string head = levelAndScope + "=";
  for (const std::string& e : o.entries) {
    if (e.rfind(head, 0) == 0) return e.substr(head.size());
  }
  return std::string();
}

// TMP, or TEMP with TMP removed, naming a folder outside the code page: an uninstall run's
// own folder is made in that very folder, through its short name.
TEST_F(SystemFolders, TemporaryFolderIsTheFolderItselfByItsShortName) {
  kit_->WriteChildIni("AddtlArgs_1=-jar\nAddtlArgs_2=uninstall.jar\n");
  const std::string temp = kit_->MakeDir(kLodz + "/Temp");
  for (const std::vector<std::string>& sets :
       {std::vector<std::string>{"TMP=" + h().HostPath(temp)},
        std::vector<std::string>{"TMP=", "TEMP=" + h().HostPath(temp)}}) {
    SCOPED_TRACE(sets.back());
    std::unique_ptr<Process> p = Start(kit_->caller(), sets, {LogArg()});
    Outcome o = kit_->Collect(*p);
    EXPECT_EQ(o.status, 0) << p->err();
    const std::string used = EntryValue(o, "INFO: EnvCalls::GetTemp::TMP");
    EXPECT_FALSE(used.empty());
    EXPECT_EQ(used.find('?'), std::string::npos) << used;
    EXPECT_EQ(EntryValue(o, "INFO: LRun::start::templocation"), used);
    const std::string workDir = EntryValue(o, "INFO: Launcher::Run::start::uninstalldir");
    EXPECT_EQ(workDir.rfind(used + "/setup_console_uninstall_", 0), 0u) << workDir;
    bool madeThere = false;
    for (const std::string& f : ListDir(temp)) madeThere = madeThere || f.rfind("setup_console_uninstall_", 0) == 0;
    EXPECT_TRUE(madeThere) << "the uninstall run's folder is in " << temp;
    ExpectLookAlikesUntouched();
    std::remove(kit_->logFile().c_str());
  }
}

// A temporary folder outside the code page that does not exist yet has no short name:
// the run stops, and the folder is made neither there nor at a look-alike.
TEST_F(SystemFolders, TemporaryFolderWithoutShortNameStopsTheRun) {
  for (const std::string& name : {std::string("TMP"), std::string("TEMP")}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> sets = name == "TMP" ? std::vector<std::string>{"TMP=" + h().HostPath(meant_ + "/New")}
                                                        : std::vector<std::string>{"TMP=", "TEMP=" + h().HostPath(meant_ + "/New")};
    std::unique_ptr<Process> p = Start(kit_->caller(), sets, {LogArg()});
    ExpectStop(*p, p->Wait(), name);
    EXPECT_TRUE(ListDir(meant_).empty());
    ExpectLookAlikesUntouched();
  }
}

// USERPROFILE naming a profile outside the code page: the log goes to that profile's data
// folder, by its short name; a profile folder that is not there stops the run.
TEST_F(SystemFolders, ProfileFolderIsTheFolderItselfOrTheRunStops) {
  {
    std::unique_ptr<Process> p = Start(kit_->caller(), {"USERPROFILE=" + h().HostPath(meant_)}, {});
    EXPECT_EQ(p->Wait(), 0) << p->err();
    EXPECT_TRUE(Exists(meant_ + "/AppData/Local/Tarvok/TarvokPlover"));
    const std::vector<std::string> logs = ListDir(meant_ + "/AppData/Local/Tarvok/TarvokPlover");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].rfind("setup_console_", 0), 0u) << logs[0];
    ExpectLookAlikesUntouched();
  }
  {
    std::unique_ptr<Process> p = Start(kit_->caller(), {"USERPROFILE=" + h().HostPath(meant_ + "/Nobody")}, {});
    ExpectStop(*p, p->Wait(), "USERPROFILE");
    EXPECT_FALSE(Exists(meant_ + "/Nobody"));
    ExpectLookAlikesUntouched();
  }
}

// Started in a folder outside the code page, a relative "-applogloc" names a file in that
// folder; with no short name for it the run stops (Windows volumes without short names).
TEST_F(SystemFolders, RelativeLogPathFromAFolderOutsideTheCodePage) {
  for (const std::string& rel : {std::string("rel.log"), std::string("sub\\rel.log")}) {
    SCOPED_TRACE(rel);
    std::unique_ptr<Process> p = Start(meant_, {}, {"-applogloc", rel});
    const int status = p->Wait();
    if (status == 7) {
      ExpectStop(*p, status, "The full path of -applogloc " + rel);
    } else {
      EXPECT_EQ(status, 0) << p->err();
      const std::string log = meant_ + "/" + (rel == "rel.log" ? "rel.log" : "sub/rel.log");
      EXPECT_NE(ReadFile(log).find("Launcher started"), std::string::npos) << log;
      std::remove(log.c_str());
    }
    ExpectLookAlikesUntouched();
  }
}

// Started in a folder outside the code page, a relative "-cleandir" names the folder
// inside it: the script removes that folder, never the look-alike's of the same name.
TEST_F(SystemFolders, RelativeCleanDirFromAFolderOutsideTheCodePage) {
  const std::string work = kit_->MakeDir(kLodz + "/work");
  WriteFile(work + "/scratch.txt", "scratch");
  const std::string lookAlikeWork = kit_->MakeDir(kLookAlikes[0] + "/work");
  WriteFile(lookAlikeWork + "/keep.txt", "keep");
  std::unique_ptr<Process> p = Start(meant_, {}, {LogArg(), "-cleandir", "work"});
  Outcome o = kit_->Collect(*p);
  if (o.status == 7) {
    EXPECT_EQ(Lines(p->err()).size(), 1u);
  } else {
    EXPECT_EQ(o.status, 0) << p->err();
    const std::string script = EntryValue(o, "INFO: Launcher::Run::start::cleanup");
    ASSERT_FALSE(script.empty()) << "a script for the folder itself";
    std::vector<std::string> scripts;
    for (const std::string& f : ListDir(meant_)) {
      if (f.rfind("clean_setup_console_", 0) == 0) scripts.push_back(meant_ + "/" + f);
    }
    ASSERT_EQ(scripts.size(), 1u) << "the script beside the folder meant";
    std::string output;
    EXPECT_EQ(RunCleanScript(h(), scripts[0], kit_->caller(), &output), 0) << output;
    EXPECT_FALSE(Exists(work)) << output;
  }
  EXPECT_TRUE(Exists(lookAlikeWork + "/keep.txt"));
  EXPECT_EQ(ListDir(lookAlikes_[0]), std::vector<std::string>{"work"}) << "no script beside the look-alike";
  EXPECT_TRUE(ListDir(lookAlikes_[1]).empty());
}

// WORKINGDIR (a property list with a master file) is the folder the launcher is started
// in: the child is given that folder, by its short name, never a look-alike.
TEST_F(SystemFolders, WorkingDirFromAFolderOutsideTheCodePageIsTheFolderItself) {
  WriteFile(kit_->dir() + "/master.ini", "[properties]\r\nX=1\r\n");
  kit_->WriteChildIni("AddtlArgs_1=<WORKINGDIR>\n");
  WriteFile(kit_->dir() + "/setup.ini",
            "[properties]\r\nMASTERPROP=master.ini\r\n" + ReadFile(kit_->dir() + "/setup.ini"));
  std::unique_ptr<Process> p = Start(meant_, {}, {LogArg()});
  Outcome o = kit_->Collect(*p);
  if (o.status == 7) {
    ExpectStop(*p, o.status, "The current folder (WORKINGDIR)");
  } else {
    EXPECT_EQ(o.status, 0) << p->err();
    ASSERT_FALSE(o.out.empty());
    ASSERT_EQ(o.out[0].rfind("arg[1]=", 0), 0u) << o.out[0];
    std::string dir = o.out[0].substr(7);
    EXPECT_EQ(dir.find('?'), std::string::npos) << dir;
    // The folder meant: a file made through that name by a Windows program is there.
    std::replace(dir.begin(), dir.end(), '/', '\\');
    Process touch({"/bin/bash", h().wineRun, "cmd", "/c", "type nul > " + dir + "\\probe.txt"}, kit_->caller(),
                  kit_->BaseEnv());
    EXPECT_EQ(touch.Wait(), 0) << touch.err();
    EXPECT_TRUE(Exists(meant_ + "/probe.txt")) << dir;
  }
  ExpectLookAlikesUntouched();
}

// kitcheck.exe reads its arguments and the system's folders as the launcher does: it tells
// the stop of a temporary folder without a form in the code page, and of an argument for
// the child that would reach it changed.
TEST_F(SystemFolders, KitcheckTellsWhatTheLauncherCannotConvert) {
  const std::string launcher = h().HostPath(kit_->launcher());
  const std::string kitcheck = launcher.substr(0, launcher.rfind('\\') + 1) + "kitcheck.exe";
  CopyExecutable(h().launcher.substr(0, h().launcher.rfind('/') + 1) + "kitcheck.exe",
                 kit_->dir() + "/kitcheck.exe");
  struct Case {
    std::vector<std::string> sets;
    std::string arg;
    std::string want;
  } cases[] = {
      {{"TMP=" + h().HostPath(meant_ + "/New")}, "", "folder-codepage"},
      {{}, kLodz, "An argument for the child holds characters that the system's code page lacks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    std::string command;
    for (const std::string& s : c.sets) command += "set " + s + "&& ";
    command += kitcheck + " " + launcher + (c.arg.empty() ? "" : " " + c.arg);
    Process p({"/bin/bash", h().wineRun, "cmd", "/c", command}, kit_->caller(), kit_->BaseEnv());
    EXPECT_EQ(p.Wait(), 2) << p.out() << p.err();
    EXPECT_NE(p.out().find(c.want), std::string::npos) << p.out();
    EXPECT_FALSE(Exists(meant_ + "/New"));
    ExpectLookAlikesUntouched();
  }
}

}  // namespace
