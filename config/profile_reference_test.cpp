// Differential test of this host's profile reader: one corpus of awkward files is put to
// the Windows reader (the reference program under wine64) and to ProfileReader::GetString,
// and every answer (count and every byte written into the buffer) must be the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/profile_reader.h"
#include "tests/support/profile_query.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;
using ProfileQuery::Query;

namespace {

// A corpus file asks one list query per section and list size, and one value query per section,
// key and value size. With the default sizes, one section and one key give 2 + 1 = 3 queries.
struct CorpusFile {
  std::string name;  // path under the corpus folder
  std::string bytes;
  std::vector<std::string> sections;  // listed and looked in
  std::vector<std::string> keys;      // looked up in every section above
  std::vector<std::size_t> valueSizes = {4096};
  std::vector<std::size_t> listSizes = {260, 4096};
};

std::string Lines(const std::vector<std::string>& lines, const std::string& end) {
  std::string out;
  for (const std::string& l : lines) out += l + end;
  return out;
}

// Takes ASCII only: each byte becomes a 16-bit unit by adding a zero byte, behind it in
// little-endian order and ahead of it in big-endian order. Behind the mark FF FE, "[s" becomes 5B
// 00 73 00.
std::string Utf16(const std::string& ascii, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) {
    if (bigEndian) out += '\0';
    out += c;
    if (!bigEndian) out += '\0';
  }
  return out;
}

std::vector<CorpusFile> Corpus() {
  const std::vector<std::string> launcher = {
      "[win]", "launchercmd=C:\\j\\bin\\java.exe", "startdir=", "StartDir2=",
      "[default]", "launchercmd=D:\\x", "startdir=C:\\x", "JavaArgs_1=-Xmx512m", "norunwith=a,b",
      "[properties]", "A=1", "MASTERPROP=C:/cfg/master.ini", "masterprop=lower"};
  const std::vector<std::string> launcherSections = {"win", "WIN", "Win", "default", "properties", "none"};
  const std::vector<std::string> launcherKeys = {"launchercmd", "LauncherCmd", "startdir", "STARTDIR",
                                                 "StartDir2", "JavaArgs_1", "javaargs_1", "A",
                                                 "MASTERPROP", "masterprop", "norunwith", "absent"};
  std::vector<CorpusFile> c;
  c.push_back({"crlf.ini", Lines(launcher, "\r\n"), launcherSections, launcherKeys});
  c.push_back({"lf.ini", Lines(launcher, "\n"), launcherSections, launcherKeys});
  c.push_back({"cr.ini", Lines(launcher, "\r"), launcherSections, launcherKeys});
  c.push_back({"bom.ini", "\xEF\xBB\xBF" + Lines(launcher, "\r\n"), launcherSections, launcherKeys});
  c.push_back({"mixed_ends.ini", "[s]\n\r\na=1\r\r\nb=2\n\n\rc=3", {"s"}, {"a", "b", "c"}});
  c.push_back({"no_final_end.ini", "[s]\r\nlast=value", {"s"}, {"last"}});
  c.push_back({"utf16le.ini", Utf16("[s]\r\nk=v\r\nq=\"quoted\"\r\n", false), {"s"}, {"k", "q"}});
  c.push_back({"utf16be.ini", Utf16("[s]\r\nk=v\r\n", true), {"s"}, {"k"}});

  c.push_back({"blanks.ini",
               "  [  win  ]  \n\t key1 \t=\t value one \t\nkey2=   \nkey3 =\v\f x \x1a\n"
               " [ spaced name ] \n inner key = v = w \n\x1a[ctrlz]\x1a\nz=1\n",
               {"win", " win ", "spaced name", " spaced name ", "ctrlz"},
               {"key1", " key1 ", "KEY1\t", "key2", "key3", "inner key", "z"}});

  // The small sizes show whether quotes are taken off before or after a value is cut. The value of
  // dq has 5 characters with its quotes and 3 without: at size 4, which is 3 characters and the
  // NUL, it fits whole only if the quotes go first.
  c.push_back({"quotes.ini",
               Lines({"[q]", "dq=\"x y\"", "sq='x y'", "mixed=\"x'", "lone=\"", "empty=\"\"", "emptysq=''",
                      "inner=\"a\"b\"", "tail=x\"", "spaced=  \" padded \"  ", "triple=\"\"\"", "qq=\"'\"",
                      "two='ab'"},
                     "\r\n"),
               {"q"},
               {"dq", "sq", "mixed", "lone", "empty", "emptysq", "inner", "tail", "spaced", "triple", "qq", "two"},
               {4096, 2, 3, 4, 5, 6}});

  // Keys c and d stand only in later sections of a repeated name, so their answers tell whether a
  // reader stops at the first matching section.
  c.push_back({"dups.ini", Lines({"[win]", "a=1", "a=2", "[default]", "b=0", "[WIN]", "a=3", "c=4", "[win]", "d=5"}, "\n"),
               {"win", "WIN", "default"},
               {"a", "b", "c", "d"}});

  c.push_back({"odd_lines.ini",
               Lines({"[s]", "plain line", ";comment=1", "; another", "#hash=2", "=orphan", "=orphan2", "k=v",
                      "k2 = a = b", "[broken", "[also=broken", "after=1", "[a]b]", "x=y", "[tail] trailing text",
                      "t=1", "[x]]", "u=2", "[]", "nameless=3", "[emptyfirst]", "=first", "y=1", "[only]", "no equals"},
                     "\r\n"),
               {"s", "a]b", "tail", "x]", "", "emptyfirst", "only"},
               {"plain line", ";comment", "#hash", "", " ", "k", "k2", "[broken", "[also", "after", "x", "t", "u",
                "nameless", "y"}});

  c.push_back({"before_sections.ini", "top=1\n=x\n[s]\nk=2\n", {"", "s"}, {"top", "k", ""}});
  // An array with its length taken from sizeof, because a string built from a plain pointer would
  // end at the first NUL inside. The - 1 drops the NUL that closes the literal. A digit from 0 to
  // 7 right after \0 would become part of that escape.
  static const char nul[] = "[s]\nk\0x=1\nv=a\0b\n[t\0u]\nw=2\n";
  c.push_back({"nul_bytes.ini", std::string(nul, sizeof nul - 1), {"s", "t"}, {"k", "v", "w"}});
  c.push_back({"empty.ini", "", {"s", ""}, {"k"}});
  c.push_back({"whitespace_only.ini", "\r\n  \n\t\r\n", {"s"}, {"k"}});
  c.push_back({"bom_only.ini", "\xEF\xBB\xBF", {"s"}, {"k"}});
  c.push_back({"bom_section.ini", "\xEF\xBB\xBF[s]\nk=bom\n", {"s"}, {"k"}});

  // Long values around the 4096-character buffer.
  std::string longValues = "[v]\n";
  // A 4096-character buffer holds 4095 characters and the NUL, so plain4095 just fits and
  // plain4096 is one too long.
  for (std::size_t n : {4094u, 4095u, 4096u, 5000u}) longValues += "plain" + std::to_string(n) + "=" + std::string(n, 'p') + "\n";
  // The quotes add two characters: quoted4093 takes 4095 in the file and just fits, while
  // quoted4094 takes 4096 there but only 4094 without them.
  for (std::size_t n : {4093u, 4094u, 4095u, 4096u}) {
    longValues += "quoted" + std::to_string(n) + "=\"" + std::string(n, 'q') + "\"\n";
  }
  c.push_back({"long_values.ini", longValues, {"v"},
               {"plain4094", "plain4095", "plain4096", "plain5000", "quoted4093", "quoted4094", "quoted4095",
                "quoted4096"}});

  // Key-name lists around the 260- and 4096-character buffers: 24 names of 9 characters
  // fill 240 characters, then a tail name of each length around the end, then one more.
  std::string lists;
  std::vector<std::string> listSections;
  // For a 260-character list, tail 15 gives 240 + 16 + 3 = 259 characters, which the closing NUL
  // fills up exactly, and tail 16 is one over. Without zz, tail 18 gives 240 + 19 = 259 and still
  // fits; from 19 on the tail name itself is too long.
  for (int tail = 14; tail <= 22; ++tail) {
    std::string section = "cut" + std::to_string(tail);
    listSections.push_back(section);
    lists += "[" + section + "]\n";
    for (int i = 0; i < 24; ++i) lists += "name_" + std::to_string(1000 + i) + "=v\n";
    lists += std::string(tail, 't') + "=v\nzz=v\n";
  }
  lists += "[big]\n";
  for (int i = 0; i < 420; ++i) lists += "name_" + std::to_string(1000 + i) + "=v\n";
  listSections.push_back("big");
  // Size 11 is one 9-character name, its NUL and the closing NUL; sizes 3 and 4 end inside the
  // first name.
  c.push_back({"lists.ini", lists, listSections, {"name_1000"}, {4096}, {260, 4096, 3, 4, 11, 12}});

  // Where the file is found: bare names, relative paths, folders, missing files.
  c.push_back({"bare.ini", "[s]\nk=bare\n", {"s"}, {"k"}});
  c.push_back({"sub/rel.ini", "[s]\nk=rel\n", {"s"}, {"k"}});
  return c;
}

// The names a file is asked under: its absolute path, plus relative forms for some.
std::vector<std::string> PathForms(const CorpusFile& f, const std::string& dir) {
  std::vector<std::string> forms = {dir + "/" + f.name};
  if (f.name == "bare.ini") forms.insert(forms.end(), {"bare.ini", "./bare.ini"});
  if (f.name == "sub/rel.ini") forms.push_back("sub/rel.ini");
  return forms;
}

// The order matters: the test pairs each line of the Windows program's answers with the query at
// the same index here. Paths stay in this host's form.
std::vector<Query> Queries(const std::vector<CorpusFile>& corpus, const std::string& dir) {
  std::vector<Query> out;
  auto add = [&](const std::string& file, const CorpusFile& f) {
    for (const std::string& section : f.sections) {
      for (std::size_t size : f.listSizes) out.push_back(Query{size, file, section, true, ""});
      for (const std::string& key : f.keys) {
        for (std::size_t size : f.valueSizes) out.push_back(Query{size, file, section, false, key});
      }
    }
  };
  for (const CorpusFile& f : corpus) {
    for (const std::string& form : PathForms(f, dir)) add(form, f);
  }
  // The probe only lends its section and key; it is not in the corpus, so no file is written for
  // it. Of the paths below, dir/sub does exist, but as a folder.
  CorpusFile probe{"", "", {"s"}, {"k"}};
  for (const std::string& missing : {dir + "/missing.ini", dir + "/nodir/missing.ini", dir + "/sub", std::string("missing.ini")}) {
    add(missing, probe);
  }
  return out;
}

// A Unix path as a Windows program under Wine names it; relative ones stay as they are.
std::string WinePath(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  // Wine's drive Z: is by default the Unix root, so /tmp/a.ini becomes Z:\tmp\a.ini.
  std::string out = "Z:" + path;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::string Describe(const Query& q) {
  std::ostringstream s;
  s << q.file << " [" << q.section << "] " << (q.list ? std::string("<key names>") : "key '" + q.key + "'")
    << " size " << q.size;
  return s.str();
}

// Changes the process's current directory for one scope. The old path is saved in the initializer,
// before the body changes it, and comes back on an early return from a failed ASSERT too. Declared
// after the temporary folder, it is destroyed first, so the process has left that folder by the
// time it goes.
class CurrentDir {
 public:
  explicit CurrentDir(const std::string& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
  ~CurrentDir() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

TEST(ProfileReference, PosixReaderAnswersAsTheWindowsReader) {
  const std::string exe = LAUNCHER_PROFILE_REF_EXE;
  if (!fs::exists(exe)) {
    GTEST_SKIP() << "the Windows reference program is missing: " << exe
                 << " (build the windows-x64 preset first; scripts/test.sh does)";
  }
  testing_support::TempDir dir;
  const std::vector<CorpusFile> corpus = Corpus();
  fs::create_directories(dir.path() + "/sub");
  for (const CorpusFile& f : corpus) testing_support::WriteFile(dir.path() + "/" + f.name, f.bytes);
  // Relative names are resolved against the current directory by both readers.
  CurrentDir here(dir.path());

  const std::vector<Query> queries = Queries(corpus, dir.path());
  {
    // The block closes the stream, so that the whole query file is written out before the command
    // starts.
    std::ofstream q(dir.path() + "/queries.txt", std::ios::binary);
    // Taken by copy: only the Windows program gets the rewritten path, while the list keeps the
    // host's path for this host's reader.
    for (Query wine : queries) {
      wine.file = WinePath(wine.file);
      q << ProfileQuery::FormatQuery(wine) << "\n";
    }
  }
  const std::string answersFile = dir.path() + "/answers.txt";
  // Within single quotes the shell leaves the backslashes of the Wine paths as they are.
  const std::string command = "bash '" LAUNCHER_WINE_RUN "' '" + exe + "' '" + WinePath(dir.path() + "/queries.txt") +
                              "' '" + WinePath(answersFile) + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::istringstream answers(testing_support::ReadFile(answersFile));
  std::vector<std::string> windows;
  for (std::string line; std::getline(answers, line);) windows.push_back(line);
  // An ASSERT, because the loop below indexes both lists with one counter and a shorter answer
  // list would be read past its end.
  ASSERT_EQ(windows.size(), queries.size());

  int mismatches = 0;
  for (std::size_t i = 0; i < queries.size(); ++i) {
    std::string posix = ProfileQuery::Answer(queries[i], [](const Query& q, char* buffer) {
      return ProfileReader::GetString(q.section, q.list ? nullptr : &q.key, buffer, q.size, q.file);
    });
    // The count goes up only on a mismatch, and goes on past 40: the first 40 are shown, each
    // answer cut to 300 characters, and the total is checked at the end.
    if (posix != windows[i] && ++mismatches <= 40) {
      ADD_FAILURE() << Describe(queries[i]) << "\n  windows: " << windows[i].substr(0, 300)
                    << "\n  posix:   " << posix.substr(0, 300);
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << queries.size() << " queries";
}

}  // namespace
