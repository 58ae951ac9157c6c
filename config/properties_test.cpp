// The profile look-up and the property list, through this host's real profile reader.
#include <gtest/gtest.h>

#include <filesystem>

#include "config/data_control.h"
#include "env/host_env.h"
#include "tests/support/config_test_fixture.h"

using testing_support::LogCapture;

namespace {

using Names = std::vector<std::string>;

Names EntryNames(const DataControl& d) {
  Names out;
  for (const PropertyEntry& e : d.Properties()) out.push_back(e.name);
  return out;
}

std::string ValueOf(const DataControl& d, const std::string& name) {
  for (const PropertyEntry& e : d.Properties()) {
    if (e.name == name) return e.value;
  }
  return "<none>";
}

// A path as a properties file writes it: with forward slashes.
std::string Forward(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

class ProfileLookup : public ConfigTest {};

// The fall-back turns on two tests with different rules: the reader matches names in any case, the
// key list is compared exactly. For wx6/startdir the reader finds the empty StartDir and gives
// count 0, the list holds no "startdir", and so the value comes from "default". For win/startdir
// the exact name is listed, which gives " ".
TEST_F(ProfileLookup, ThreeValuesWithFallbackToDefault) {
  const std::string file = Write("app.ini",
                                 "[win]\r\n"
                                 "startdir=\r\n"
                                 "id=own\r\n"
                                 "[wx6]\r\n"
                                 "StartDir=\r\n"
                                 "[default]\r\n"
                                 "startdir=C:\\x\r\n"
                                 "launchercmd=java\r\n"
                                 "MainClass=\r\n"
                                 "id=fallback\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* want;
  } cases[] = {
      {"win", "id", "own"},
      {"win", "startdir", " "},         // present but empty: no fall-back
      {"win", "launchercmd", "java"},   // absent: from "default"
      {"win", "MainClass", " "},        // empty in "default"
      {"win", "absent", ""},
      {"wx6", "startdir", "C:\\x"},     // "StartDir" is not "startdir" to the exact test
      {"none", "id", "fallback"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(ReadProfileValue(c.section, c.key, file), c.want);
  }
  EXPECT_EQ(ReadProfileValue("win", "id", dir_ / "missing.ini"), "");
}

// Only the key name is compared by ProfileKeyExists itself; the section goes to the reader, which
// is why WX6 finds wx6 while startdir does not find StartDir. A line without "=" is not listed as
// a key.
TEST_F(ProfileLookup, KeyExistsComparesExactly) {
  const std::string file = Write("app.ini", "[wx6]\nStartDir=\nnoequals\n[empty]\n");
  EXPECT_TRUE(ProfileKeyExists("wx6", "StartDir", file));
  EXPECT_TRUE(ProfileKeyExists("WX6", "StartDir", file)) << "the reader matches section names";
  EXPECT_FALSE(ProfileKeyExists("wx6", "startdir", file));
  EXPECT_FALSE(ProfileKeyExists("wx6", "noequals", file));
  EXPECT_FALSE(ProfileKeyExists("empty", "StartDir", file));
  EXPECT_FALSE(ProfileKeyExists("wx6", "StartDir", dir_ / "missing.ini"));
}

using PropertyList = ConfigTest;

// Only the exact name MASTERPROP calls for a master, so masterprop is loaded as a plain property.
// With no master, GetProperties returns before it adds WORKINGDIR and LAUNCHERDIR. The line
// "=junk" has an empty name and is passed over.
TEST_F(PropertyList, KeysOfTheFileOnlyWithoutMaster) {
  const std::string file = Write("app.ini",
                                 "[properties]\n"
                                 "A=1\n"
                                 "masterprop=x.ini\n"
                                 "Empty=\n"
                                 "=junk\n"
                                 "Long=" + std::string(300, 'v') + "\n"
                                 "Longer=" + std::string(5000, 'w') + "\n"
                                 "[win]\n"
                                 "B=2\n");
  DataControl d("");
  LogCapture log;
  ASSERT_TRUE(d.GetProperties(file));
  EXPECT_EQ(EntryNames(d), (Names{"A", "masterprop", "Empty", "Long", "Longer"}));
  EXPECT_EQ(ValueOf(d, "Empty"), " ");
  EXPECT_EQ(ValueOf(d, "Long"), std::string(300, 'v')) << "long values are kept whole";
  // 4095 characters are what the 4096-character value buffer holds beside its closing NUL.
  EXPECT_EQ(ValueOf(d, "Longer"), std::string(4095, 'w')) << "as far as the look-up reads";
  EXPECT_TRUE(log.Entries().empty());
  d.ClearProperties();
  EXPECT_TRUE(d.Properties().empty());
}

// The file's own keys win: the master's A=2 is skipped since A is listed, and B is added. The
// file's MASTERPROP is never put in the list, so the master's key of that name is new and enters
// as a plain property, without being followed to a further file.
TEST_F(PropertyList, MasterFileCompletesTheList) {
  std::filesystem::create_directories(dir_ / "cfg");
  const std::string masterWritten = Forward(dir_ / "cfg") + "/master.ini";
  Write("cfg" + std::string(1, Host::kSep) + "master.ini", "[properties]\nA=2\nB=3\nMASTERPROP=other.ini\n");
  // One other.ini lies beside the master and one beside app.ini, so C would show up if either were
  // read.
  Write("cfg" + std::string(1, Host::kSep) + "other.ini", "[properties]\nC=never\n");
  Write("other.ini", "[properties]\nC=never\n");
  const std::string file = Write("app.ini", "[properties]\nA=1\nMASTERPROP=" + masterWritten + "\n");

  DataControl d("");
  LogCapture log;
  ASSERT_TRUE(d.GetProperties(file));
  EXPECT_EQ(EntryNames(d), (Names{"A", "B", "MASTERPROP", "WORKINGDIR", "LAUNCHERDIR"}));
  EXPECT_EQ(ValueOf(d, "A"), "1");
  EXPECT_EQ(ValueOf(d, "B"), "3");
  EXPECT_EQ(ValueOf(d, "MASTERPROP"), "other.ini");
  EXPECT_EQ(ValueOf(d, "WORKINGDIR"), EnvCalls::GetCurrentDir());
  EXPECT_EQ(ValueOf(d, "LAUNCHERDIR"), EnvCalls::GetModuleDir());
  EXPECT_EQ(log.Entries(), (Names{"INFO: DataControl::GetProperties::masterProperty=" +
                                  EnvCalls::ToHostSeparators(masterWritten)}));
}

TEST_F(PropertyList, WhereTheMasterFileIsLookedFor) {
  namespace fs = std::filesystem;
  const std::string sep(1, Host::kSep);
  // Beside the properties file (in "kit") and in the start directory ("cwd").
  fs::create_directories(dir_ / ("kit" + sep + "sub"));
  fs::create_directories(dir_ / ("cwd" + sep + "sub"));
  // Each master gives From a different value, which tells the file that was read. For
  // sub/master.ini the first read, against cwd, already finds keys, so the copy under kit is not
  // tried.
  Write("kit" + sep + "master.ini", "[properties]\nFrom=kit\n");
  Write("kit" + sep + "sub" + sep + "master.ini", "[properties]\nFrom=kit/sub\n");
  Write("cwd" + sep + "master.ini", "[properties]\nFrom=cwd\n");
  Write("cwd" + sep + "sub" + sep + "master.ini", "[properties]\nFrom=cwd/sub\n");
  struct Case {
    std::string master;
    std::string from;
  } cases[] = {
      // A bare name is never taken from the current directory: the platform looks in
      // its own folder, then the launcher beside the properties file.
      {"master.ini", "kit"},
      // A relative path is tried against the current directory first.
      {"sub/master.ini", "cwd/sub"},
      {"nowhere/master.ini", "<none>"},
  };
  CurrentDirScope cwd(dir_ / "cwd");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.master);
    const std::string file = Write("kit" + sep + "app.ini", "[properties]\nMASTERPROP=" + c.master + "\n");
    DataControl d("");
    ASSERT_TRUE(d.GetProperties(file));
    EXPECT_EQ(ValueOf(d, "From"), c.from);
    EXPECT_EQ(EntryNames(d).back(), "LAUNCHERDIR");
  }
}

TEST_F(PropertyList, MasterEdgeCases) {
  // A stands last so that the loop over the master's names ends on one that is skipped.
  Write("master.ini", "[properties]\nB=3\nA=2\n");
  struct Case {
    std::string properties;
    Names names;
    std::string logged;
  } cases[] = {
      // The master's last key is in the list already: the built-ins still come last.
      {"A=1\nMASTERPROP=master.ini\n", {"A", "B", "WORKINGDIR", "LAUNCHERDIR"}, "master.ini"},
      // A missing master adds nothing but the built-ins.
      {"A=1\nMASTERPROP=absent.ini\n", {"A", "WORKINGDIR", "LAUNCHERDIR"}, "absent.ini"},
      // Present but empty reads as one blank and still counts as a named master.
      {"A=1\nMASTERPROP=\n", {"A", "WORKINGDIR", "LAUNCHERDIR"}, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.properties);
    const std::string file = Write("app.ini", "[properties]\n" + c.properties);
    DataControl d("");
    LogCapture log;
    ASSERT_TRUE(d.GetProperties(file));
    EXPECT_EQ(EntryNames(d), c.names);
    // The master's name is logged before it is read, so a missing one leaves the same single
    // entry, with the name as written and not the path tried later.
    EXPECT_EQ(log.Entries(), (Names{"INFO: DataControl::GetProperties::masterProperty=" + c.logged}));
  }
}

TEST_F(PropertyList, NamesBeyondTheListSizeAreNotLoaded) {
  // 30 names of 9 characters: 25 fill 250 of the 260 characters, the 26th is cut.
  std::string text = "[properties]\n";
  for (int i = 0; i < 30; ++i) text += "name_" + std::to_string(1000 + i) + "=v\n";
  DataControl d("");
  ASSERT_TRUE(d.GetProperties(Write("app.ini", text)));
  // The 26th name starts at 250 and needs 10 characters with its NUL, which leaves no room for the
  // closing one. ReadKeyNames drops a name whose NUL is not within the count, so no shortened name
  // is loaded. The 25th is name_1024, as the numbers start at 1000.
  ASSERT_EQ(d.Properties().size(), 25u);
  EXPECT_EQ(d.Properties().back().name, "name_1024");
}

// A file that cannot be read is no error here: its key list is empty, no master is named and the
// built-ins are not added either.
TEST_F(PropertyList, MissingFileReadsAsEmpty) {
  DataControl d("");
  EXPECT_TRUE(d.GetProperties(dir_ / "missing.ini"));
  EXPECT_TRUE(d.Properties().empty());
}

// The mark is looked for in the first three bytes only; with a line feed ahead, those are 0A EF BB
// and do not match. The master's warning carries its full path, since the bare name is resolved
// beside app.ini before the check.
TEST_F(PropertyList, ByteOrderMarkIsWarnedOfForTheFileAndItsMaster) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string file, master;
    bool fileWarned, masterWarned;
  } cases[] = {
      {bom + "[properties]\nA=1\n", "", true, false},
      {"[properties]\nA=1\n", "", false, false},
      {"\n" + bom + "[properties]\nA=1\n", "", false, false},  // only at the start counts
      {"[properties]\nMASTERPROP=master.ini\n", bom + "[properties]\nB=2\n", false, true},
      {bom + "[properties]\nMASTERPROP=master.ini\n", "[properties]\nB=2\n", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.file));
    const std::string file = Write("app.ini", c.file);
    // Written anew for each case, even when empty, so that no master from the case before is left.
    const std::string master = Write("master.ini", c.master);
    DataControl d("");
    LogCapture log;
    ASSERT_TRUE(d.GetProperties(file));
    Names warnings;
    for (const std::string& e : log.Entries()) {
      // The entry that names the master is logged as INFO and is left out here.
      if (e.rfind("WARNING: ", 0) == 0) warnings.push_back(e);
    }
    const std::string tail = " starts with a UTF-8 byte-order mark, which Windows reads as part of its first line";
    Names want;
    if (c.fileWarned) want.push_back("WARNING: DataControl::GetProperties::byteordermark=" + file + tail);
    if (c.masterWarned) want.push_back("WARNING: DataControl::GetProperties::byteordermark=" + master + tail);
    EXPECT_EQ(warnings, want);
  }
  EXPECT_FALSE(FileHasUtf8Bom(dir_ / "missing.ini"));
  EXPECT_FALSE(FileHasUtf8Bom(Write("short.ini", "\xEF\xBB")));
}

}  // namespace

namespace {

// A stand-in for a code page that has "ü" (UTF-8 C3 BC) and lacks every other non-ASCII
// character.
Host::AnsiText LatinOne(const std::string& utf8) {
  // The text goes back unconverted, as KeysOutsideTheCodePage looks only at the exact flag.
  Host::AnsiText out{utf8, true};
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if ((utf8[i] & 0x80) == 0) continue;
    // Both bytes of "ü" are stepped over, one here and one by the loop. Otherwise the second byte,
    // BC, would be judged by itself and clear the flag.
    if (utf8.compare(i, 2, "\xC3\xBC") == 0) {
      ++i;
      continue;
    }
    out.exact = false;
  }
  return out;
}

// The name Müller is not reported, as its one non-ASCII character converts. The other two entries
// cover a loss in the value and a loss in the key name, and come in file order.
TEST(CodePageLoss, KeysWhoseNameOrValueTheCodePageLacksAreNamed) {
  // The literal is split before "d" because a hex escape takes in every hex digit that follows:
  // unsplit, \xB3d would be read as one escape.
  const Ini::Document doc = Ini::Parse(
      "[properties]\nplain=ascii\nname=M\xC3\xBCller\n"
      "[default]\nAddtlArgs_1=\xC5\x81\xC3\xB3" "d\xC5\xBA\nlaunchercmd=java\n"
      "[wx6]\nk\xE2\x82\xAC=x\n");
  EXPECT_EQ(KeysOutsideTheCodePage(doc, LatinOne),
            (std::vector<std::string>{"[default] AddtlArgs_1", "[wx6] k\xE2\x82\xAC"}));
}

}  // namespace
