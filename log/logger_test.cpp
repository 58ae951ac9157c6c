#include "log/logger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "env/env_calls.h"
#include "env/notes.h"
#include "tests/test_support.h"

using testing_support::HostLineEnd;
using testing_support::LogCapture;
using testing_support::ReadFile;
using testing_support::TempDir;

namespace {

// Builds the broken-down time by hand, with tm's offsets: 2024 is stored as 124 and March as 2.
// Nothing here derives the weekday, so the caller must pass the one that fits the date, counted
// from Sunday as 0; 5 March 2024 is a Tuesday, hence 2.
std::tm At(int year, int mon, int day, int hour, int min, int sec, int wday) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = mon - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = min;
  tm.tm_sec = sec;
  tm.tm_wday = wday;
  return tm;
}

TEST(LogTimeLine, FixedEnglishFormat) {
  EXPECT_EQ(Logger::TimeLine(At(2024, 3, 5, 14, 7, 9, 2)), "Tue Mar 05 14:07:09 2024\n");
  EXPECT_EQ(Logger::TimeLine(At(2025, 1, 1, 0, 0, 0, 3)), "Wed Jan 01 00:00:00 2025\n");
  EXPECT_EQ(Logger::TimeLine(At(2026, 12, 31, 23, 59, 59, 4)), "Thu Dec 31 23:59:59 2026\n");
}

// Removes every time line so the rest compares exactly.
std::string WithoutTimeLines(const std::string& text) {
  // The pattern is not anchored to a line start, because a time line may directly follow raw text
  // that has no line end. The optional CR lets one pattern serve both hosts' line ends.
  static const std::regex kTime("[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\r?\n");
  return std::regex_replace(text, kTime, "");
}

TEST(LogFile, HeaderEntriesAndRawTextByteForByte) {
  LogCapture log;
  Logger::Open("Launcher");
  Logger::Info("A::b", "x=y\nz");
  Logger::Info("A::int", -100);
  // The value does not fit a 32-bit int: 3221225477 - 4294967296 = -1073741819, the number
  // expected below. Without the inner cast, a 64-bit long would keep it positive.
  Logger::Info("A::long", static_cast<long>(static_cast<int>(3221225477u)));
  Logger::Warning("A::w", "");
  Logger::Error("A::e", 5);
  Logger::Error("A::s", "text");
  // The explicit length 10 carries the NUL and "hidden" into the string. The expected text holds
  // only "raw", so this call is expected to stop at the first NUL, unlike AppendBytes.
  Logger::AppendRaw(std::string("raw\0hidden", 10));
  Logger::Info("A::after", "1");

  const std::string text = log.Text();
  const std::string eol = HostLineEnd();
  const std::string folder = EnvCalls::FolderOf(log.file());
  // The header's second line ends with a blank before the line end.
  EXPECT_NE(text.find("Launcher started.... " + eol + "path= " + folder + eol + "logfile= " + log.file() + eol),
            std::string::npos);
  // The bare LF inside the first entry's value is expected back as the host's line end, just like
  // the end of the entry itself.
  EXPECT_EQ(WithoutTimeLines(text),
            "Launcher started.... " + eol + "path= " + folder + eol + "logfile= " + log.file() + eol +
                "INFO: A::b=x=y" + eol + "z" + eol + "INFO: A::int=-100" + eol +
                "INFO: A::long=-1073741819" + eol + "WARNING: A::w=" + eol + "ERROR: A::e=5" + eol +
                "ERROR: A::s=text" + eol + "raw" + "INFO: A::after=1" + eol);
  // The raw text has no line end: the next time line follows it directly.
  EXPECT_TRUE(std::regex_search(text, std::regex("raw[A-Z][a-z]{2} ")));
  if (eol == std::string("\r\n")) {
    EXPECT_EQ(text.find("\n"), text.find("\r\n") + 1) << "text mode writes CR LF";
  } else {
    EXPECT_EQ(text.find('\r'), std::string::npos);
  }
}

// An observer in place of the file (kitcheck's recorder) gets every entry as it is made,
// the environment's notes among them: its level, its scope and its value, nothing written
// for it; the file takes the entries again once it is put back.
TEST(LogObserver, GetsEachEntryAsLevelScopeAndValue) {
  struct Observer : Logger::Sink {
    std::vector<std::string> seen;
    bool Header(const std::string& name, const std::string&) override {
      seen.push_back("header " + name);
      return true;
    }
    bool Line(Logger::Level level, const std::string& scope, const std::string& value) override {
      const char* names[] = {"info", "warning", "error"};
      seen.push_back(std::string(names[static_cast<int>(level)]) + " " + scope + " " + value);
      return true;
    }
    bool Raw(const char* data, std::size_t size) override {
      seen.push_back("raw " + std::string(data, size));
      return true;
    }
  } observer;
  LogCapture log;
  Logger::Sink* before = Logger::UseSink(&observer);
  Logger::Open("Launcher");
  Logger::Info("A::i", 7);
  Logger::Warning("A::w", "x=y");
  Logger::Error("A::e", "");
  EnvNotes::Info("A::note", "n");
  EnvNotes::Warning("A::warned", "w");
  Logger::AppendRaw("out");
  EXPECT_EQ(Logger::UseSink(before), &observer);
  Logger::Info("A::after", "1");
  EXPECT_EQ(observer.seen,
            (std::vector<std::string>{"header Launcher", "info A::i 7", "warning A::w x=y", "error A::e ",
                                      "info A::note n", "warning A::warned w", "raw out"}));
  EXPECT_EQ(log.Entries(), std::vector<std::string>{"INFO: A::after=1"});
}

TEST(LogFile, AppendsNeverTruncates) {
  LogCapture log;
  testing_support::WriteFile(log.file(), "earlier\n");
  Logger::Open("Launcher");
  Logger::Open("Launcher");
  const std::string text = log.Text();
  EXPECT_EQ(text.rfind("earlier\n", 0), 0u);
  // The first and last "started" lie at different places only if there are two headers, so a
  // second Open must add its own after the first.
  EXPECT_NE(text.find("started"), text.rfind("started"));
}

// The environment's queries sit below the log and only note what they find; each note is
// an entry of the log at the moment it is made, at its level.
TEST(LogFile, TheEnvironmentsNotesAreEntries) {
  LogCapture log;
  EXPECT_EQ(EnvCalls::PlatformTagFrom({false, false, false, false}), "");
  EnvNotes::Warning("EnvCalls::GetTemp::invalid", "x");
  EXPECT_EQ(log.Entries(),
            (std::vector<std::string>{"INFO: EnvCalls::GetOs=No handle", "WARNING: EnvCalls::GetTemp::invalid=x"}));
}

TEST(LogFile, EmptyPathTouchesNothing) {
  TempDir dir;
  const std::string saved = Logger::LogFile;
  Logger::LogFile.clear();
  Logger::Open("Launcher");
  Logger::Info("A::b", "c");
  Logger::AppendRaw("x");
  Logger::LogFile = saved;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(LogFile, OpenCreatesTheFolderButNotForARelativeOrMissingFolder) {
  TempDir dir;
  const std::string saved = Logger::LogFile;
  // Neither "a" nor "b" exists yet, so Open has to make both levels.
  const std::string nested = dir / "a" + Host::kSep + "b" + Host::kSep + "run.log";
  Logger::LogFile = nested;
  Logger::Open("Launcher");
  EXPECT_NE(ReadFile(nested).find("Launcher started"), std::string::npos);

  // No separator at all: no header, yet entries still go to that path.
  const std::string bare = "lt_bare_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".log";
  // LogFile changes here with no Close in between, and the entry must still land in the new file.
  // The name is relative, so the file appears in the working directory and is removed by hand.
  Logger::LogFile = bare;
  Logger::Open("Launcher");
  Logger::Info("A::b", "c");
  const std::string text = ReadFile(bare);
  std::remove(bare.c_str());
  Logger::LogFile = saved;
  EXPECT_EQ(text.find("started"), std::string::npos);
  EXPECT_NE(text.find("INFO: A::b=c"), std::string::npos);
}

// The child's output keeps its own line ends, whatever the host's; the launcher's own
// entries around it keep the host's.
TEST(LogFile, RawOutputKeepsItsLineEnds) {
  // The length 12 covers LF, CR LF, an empty line and a lone CR at the very end. The same bytes
  // then go through the three raw routes, so a route that translates line ends breaks the
  // comparison.
  const std::string output("a\nb\r\nc\r\n\r\nd\r", 12);
  LogCapture log;
  Logger::AppendRaw(output);
  {
    Logger::RawAppender raw;
    raw.Append(output.data(), output.size());
  }
  Logger::AppendBytes(output.data(), output.size());
  Logger::Info("A::after", "1");
  EXPECT_EQ(WithoutTimeLines(log.Text()), output + output + output + "INFO: A::after=1" + HostLineEnd());
}

TEST(LogFile, RawAppenderKeepsEveryByteOnDisk) {
  LogCapture log;
  {
    Logger::RawAppender raw;
    raw.Append("a\0b", 3);
    // Read while the appender is still alive, so bytes held back until its destruction would show
    // as missing.
    EXPECT_EQ(log.Text(), std::string("a\0b", 3)) << "each block is on disk before the next";
    Logger::Info("A::mid", "1");
    raw.Append("c", 1);
  }
  const std::string text = log.Text();
  EXPECT_EQ(text.rfind(std::string("a\0b", 3), 0), 0u);
  EXPECT_EQ(text.back(), 'c');
}

// The console-control handler writes entries on its own thread while the capture writes
// the child's output: every entry and every block lands whole, none on another's bytes.
TEST(LogFile, EntriesFromASecondThreadNeverDamageTheChildsOutput) {
  LogCapture log;
  Logger::Open("Launcher");
  const int kCount = 3000;
  std::string blocks;
  // The number in each line makes a lost, repeated or swapped block visible in the final
  // comparison.
  for (int i = 0; i < kCount; ++i) blocks += "child line " + std::to_string(i) + std::string(80, '.') + "\n";
  std::thread entries([] {
    for (int i = 0; i < kCount; ++i) Logger::Info("ExeProc::ConsoleCtrlHandler", "CTRL_C_EVENT " + std::to_string(i));
  });
  {
    Logger::RawAppender raw;
    std::size_t at = 0;
    for (int i = 0; i < kCount; ++i) {
      // The + 1 keeps the LF with its line, so each Append gets exactly one line; blocks ends in
      // LF, so find succeeds on every round.
      const std::size_t end = blocks.find('\n', at) + 1;
      raw.Append(blocks.data() + at, end - at);
      at = end;
    }
  }
  entries.join();
  const std::string eol = HostLineEnd();
  std::string rest = WithoutTimeLines(log.Text());
  const std::regex kEntry("INFO: ExeProc::ConsoleCtrlHandler=CTRL_C_EVENT [0-9]+" + eol);
  // An entry with foreign bytes inside no longer matches the pattern, and the count falls below
  // 3000.
  const std::ptrdiff_t found = std::distance(std::sregex_iterator(rest.begin(), rest.end(), kEntry),
                                             std::sregex_iterator());
  EXPECT_EQ(found, kCount) << "every entry whole";
  rest = std::regex_replace(rest, kEntry, "");
  const std::string header = "Launcher started.... " + eol;
  ASSERT_EQ(rest.rfind(header, 0), 0u);
  rest.erase(0, rest.find("logfile= "));
  rest.erase(0, rest.find(eol) + eol.size());
  // Compared inside EXPECT_TRUE so that a failure prints two sizes rather than two texts of 286890
  // bytes.
  EXPECT_TRUE(rest == blocks) << "the child's output whole and in order (" << rest.size() << " of " << blocks.size()
                              << " bytes)";
}

#ifndef _WIN32
// The log is held open from the start: a link put at its path during the run gets no text.
TEST(LogFile, LinkSwappedInAtThePathMidRunGetsNothing) {
  LogCapture log;
  TempDir other;
  const std::string victim = other / "victim";
  testing_support::WriteFile(victim, "victim\n");
  Logger::Open("Launcher");
  Logger::Info("A::before", "1");
  // A rename changes the name, not the open file, so later writes through the held handle must
  // turn up under ".moved".
  ASSERT_EQ(std::rename(log.file().c_str(), (log.file() + ".moved").c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), log.file().c_str()), 0);
  Logger::Info("A::after", "2");
  Logger::AppendRaw("child\n");
  EXPECT_EQ(ReadFile(victim), "victim\n");
  const std::string moved = ReadFile(log.file() + ".moved");
  EXPECT_NE(moved.find("INFO: A::after=2"), std::string::npos);
  EXPECT_NE(moved.find("child\n"), std::string::npos);
}

// Outside the account's profile a link at the log's path is not followed.
TEST(LogFile, LinkAtThePathIsFollowedOnlyWhereAllowed) {
  for (bool follow : {false, true}) {
    SCOPED_TRACE(follow ? "followed" : "not followed");
    LogCapture log;
    TempDir other;
    const std::string victim = other / "victim";
    testing_support::WriteFile(victim, "victim\n");
    // The link must be there before Open, since this test is about the first opening of the path.
    ASSERT_EQ(symlink(victim.c_str(), log.file().c_str()), 0);
    const bool saved = Logger::FollowFinalLink;
    const bool quiet = Logger::Quiet;
    Logger::FollowFinalLink = follow;
    // Keeps the refused open in the "not followed" round from being told on standard error.
    Logger::Quiet = true;
    Logger::Open("Launcher");
    Logger::Info("A::b", "c");
    Logger::Close();
    Logger::FollowFinalLink = saved;
    Logger::Quiet = quiet;
    // One check for both rounds: the entry must be in the link's target exactly when following is
    // on.
    EXPECT_EQ(ReadFile(victim).find("INFO: A::b=c") != std::string::npos, follow);
  }
}
#endif

// A shared prefix is not enough: "/home/user2" begins with "/home/u", but the next character is no
// separator. The folder itself, a path with ".." and an empty or root folder all count as outside.
// The separator is passed in, so both path styles are checked on any host.
TEST(LogFile, InsideTheProfileFolder) {
  struct Case {
    const char* path;
    const char* folder;
    char sep;
    bool inside;
  } cases[] = {
      {"/home/u/.local/share/x.log", "/home/u", '/', true},
      {"/home/u/.local/share/x.log", "/home/u/", '/', true},
      {"/home/user2/x.log", "/home/u", '/', false},
      {"/home/u", "/home/u", '/', false},
      {"/home/u/../v/x.log", "/home/u", '/', false},
      {"/tmp/x.log", "/", '/', false},
      {"/tmp/x.log", "", '/', false},
      {"C:\\Users\\u\\AppData\\Local\\x.log", "C:\\Users\\u", '\\', true},
      {"C:\\Users\\u\\..\\v\\x.log", "C:\\Users\\u", '\\', false},
      {"C:\\Temp\\x.log", "C:\\", '\\', false},
      {"C:\\Users\\uu\\x.log", "C:\\Users\\u", '\\', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
    EXPECT_EQ(EnvCalls::IsInsideFolder(c.path, c.folder, c.sep), c.inside);
  }
}

}  // namespace
