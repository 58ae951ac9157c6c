#include "log/logger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>

#include "env/env_calls.h"
#include "tests/test_support.h"

using testing_support::HostLineEnd;
using testing_support::LogCapture;
using testing_support::ReadFile;
using testing_support::TempDir;

namespace {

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
  static const std::regex kTime("[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\r?\n");
  return std::regex_replace(text, kTime, "");
}

TEST(LogFile, HeaderEntriesAndRawTextByteForByte) {
  LogCapture log;
  Logger::Open("Launcher");
  Logger::Info("A::b", "x=y\nz");
  Logger::Info("A::int", -100);
  Logger::Info("A::long", static_cast<long>(static_cast<int>(3221225477u)));
  Logger::Warning("A::w", "");
  Logger::Error("A::e", 5);
  Logger::Error("A::s", "text");
  Logger::AppendRaw(std::string("raw\0hidden", 10));
  Logger::Info("A::after", "1");

  const std::string text = log.Text();
  const std::string eol = HostLineEnd();
  const std::string folder = EnvCalls::FolderOf(log.file());
  // The header's second line ends with a blank before the line end.
  EXPECT_NE(text.find("Launcher started.... " + eol + "path= " + folder + eol + "logfile= " + log.file() + eol),
            std::string::npos);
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

TEST(LogFile, AppendsNeverTruncates) {
  LogCapture log;
  testing_support::WriteFile(log.file(), "earlier\n");
  Logger::Open("Launcher");
  Logger::Open("Launcher");
  const std::string text = log.Text();
  EXPECT_EQ(text.rfind("earlier\n", 0), 0u);
  EXPECT_NE(text.find("started"), text.rfind("started"));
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
  const std::string nested = dir / "a" + Host::kSep + "b" + Host::kSep + "run.log";
  Logger::LogFile = nested;
  Logger::Open("Launcher");
  EXPECT_NE(ReadFile(nested).find("Launcher started"), std::string::npos);

  // No separator at all: no header, yet entries still go to that path.
  const std::string bare = "lt_bare_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".log";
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
    EXPECT_EQ(log.Text(), std::string("a\0b", 3)) << "each block is on disk before the next";
    Logger::Info("A::mid", "1");
    raw.Append("c", 1);
  }
  const std::string text = log.Text();
  EXPECT_EQ(text.rfind(std::string("a\0b", 3), 0), 0u);
  EXPECT_EQ(text.back(), 'c');
}

}  // namespace
