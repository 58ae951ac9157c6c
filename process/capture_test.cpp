#include "process/capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "log/logger.h"
#include "tests/test_support.h"

using testing_support::HostLineEnd;
using testing_support::LogCapture;

namespace {

// The child's side of the pipe: hands out the blocks in order, then the end.
struct FakePipe {
  std::vector<std::string> blocks;
  long long end = 0;  // what the read after the last block answers
  std::size_t next = 0;
  long long Read(char* buffer, std::size_t size) {
    if (next == blocks.size()) return end;
    const std::string& b = blocks[next++];
    EXPECT_LE(b.size(), size);
    std::memcpy(buffer, b.data(), b.size());
    return static_cast<long long>(b.size());
  }
};

// The launcher's console: records what it is given; write number failAt (from 0) and
// every later one fail with the error code.
struct FakeConsole {
  int failAt = -1;
  int error = 0;
  int writes = 0;
  std::string got;
  int Write(const char* data, std::size_t size) {
    int n = writes++;
    if (failAt >= 0 && n >= failAt) return error;
    got.append(data, size);
    return 0;
  }
};

// The log's text after the "Standard output" entry.
std::string Logged(const LogCapture& log) {
  const std::string text = log.Text();
  const std::string marker = std::string("ExeProc::ReadFromPipe=Standard output") + HostLineEnd();
  std::size_t at = text.find(marker);
  return at == std::string::npos ? "<no entry>" : text.substr(at + marker.size());
}

std::string MakeBlock(std::size_t size) {
  std::string block(size, ' ');
  for (std::size_t i = 0; i < size; ++i) block[i] = static_cast<char>('a' + i % 26);
  return block;
}

std::string MarkTimeLines(const std::string& text) {
  static const std::regex kTime(
      "[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\r?\n");
  return std::regex_replace(text, kTime, "<time>");
}

TEST(ReadFromPipe, EveryBlockToConsoleThenLogInOrder) {
  const std::string nul("a\0b\0", 4);  // UTF-16 text is full of NUL bytes
  const std::string all = "one" + nul + "three";
  const std::string kBegin = "INFO: ExeProc::ReadFromPipe=Standard output";
  const std::string kFailed = "ERROR: ExeProc::ReadFromPipe=232";
  struct Case {
    const char* name;
    int mode;
    bool console;
    int failAt;
    long long end;
    std::string wantConsole;
    std::vector<std::string> wantEntries;
  } cases[] = {
      {"console copy", 200, true, -1, 0, all, {kBegin}},
      {"failed read ends the output", 200, true, -1, -1, all, {kBegin}},
      {"windowed mode copies nothing", 100, true, 0, 0, "", {kBegin}},
      {"no console", 200, false, -1, 0, "", {kBegin}},
      {"console fails at once", 200, true, 0, 0, "", {kBegin, kFailed}},
      {"console fails later, logged once", 200, true, 1, 0, "one", {kBegin, kFailed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    FakePipe pipe{{"one", nul, "three"}, c.end};
    FakeConsole console;
    console.failAt = c.failAt;
    console.error = 232;
    ExeProc::CaptureStreams streams;
    streams.read = [&](char* b, std::size_t n) { return pipe.Read(b, n); };
    if (c.console && c.mode == 200) {
      streams.writeConsole = [&](const char* d, std::size_t n) { return console.Write(d, n); };
    } else if (c.console) {
      streams.writeConsole = [](const char*, std::size_t) {
        ADD_FAILURE() << "console written in windowed mode";
        return 0;
      };
    }
    ExeProc::ReadFromPipe(c.mode, streams);
    EXPECT_EQ(console.got, c.wantConsole);
    EXPECT_EQ(log.Entries(), c.wantEntries);
    // Every byte reaches the log, whatever became of the console copy; the console
    // failure stands where the copy stopped, before the block it failed on.
    std::string want = all;
    if (c.failAt >= 0 && c.mode == 200) {
      std::size_t at = c.failAt == 0 ? 0 : 3;
      want.insert(at, std::string("<time>ERROR: ExeProc::ReadFromPipe=232") + HostLineEnd());
    }
    EXPECT_EQ(MarkTimeLines(Logged(log)), want);
  }
}

TEST(ReadFromPipe, EachBlockIsOnDiskBeforeTheNextRead) {
  LogCapture log;
  const std::vector<std::string> blocks = {"first ", std::string(ExeProc::kReadBlock, 'x'), "last"};
  std::size_t next = 0;
  std::string expected;
  ExeProc::CaptureStreams streams;
  streams.read = [&](char* buffer, std::size_t) -> long long {
    EXPECT_EQ(Logged(log), expected);
    if (next == blocks.size()) return 0;
    const std::string& b = blocks[next++];
    std::memcpy(buffer, b.data(), b.size());
    expected += b;
    return static_cast<long long>(b.size());
  };
  ExeProc::ReadFromPipe(200, streams);
  EXPECT_EQ(Logged(log), expected);
}

TEST(ReadFromPipe, WithoutLogFileTheConsoleStillGetsEverything) {
  LogCapture log;
  Logger::LogFile.clear();
  FakePipe pipe{{"a", "b"}};
  FakeConsole console;
  ExeProc::CaptureStreams streams;
  streams.read = [&](char* b, std::size_t n) { return pipe.Read(b, n); };
  streams.writeConsole = [&](const char* d, std::size_t n) { return console.Write(d, n); };
  ExeProc::ReadFromPipe(200, streams);
  EXPECT_EQ(console.got, "ab");
  EXPECT_FALSE(testing_support::Exists(log.file()));
}

// A console that refuses writes above the cap, as a Windows 7 console does ("not enough
// space"), and takes no more than `take` bytes of a write.
TEST(ConsoleWrite, BlocksGoOutInCappedPiecesAndWhole) {
  const std::string block = MakeBlock(ExeProc::kReadBlock);
  struct Case {
    const char* name;
    std::size_t take;  // the most the console takes of one write
    std::size_t size;
  } cases[] = {
      {"a whole read block", SIZE_MAX, ExeProc::kReadBlock},
      {"exactly the cap", SIZE_MAX, ExeProc::kConsoleWriteMost},
      {"short writes", 1000, ExeProc::kReadBlock},
      {"nothing", SIZE_MAX, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got;
    int calls = 0;
    int error = ExeProc::WriteAll(block.data(), c.size, ExeProc::kConsoleWriteMost,
                                  [&](const char* data, std::size_t size, std::size_t* done) {
                                    ++calls;
                                    if (size > ExeProc::kConsoleWriteMost) return 8;  // not enough space
                                    *done = size < c.take ? size : c.take;
                                    got.append(data, *done);
                                    return 0;
                                  });
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(got == block.substr(0, c.size)) << got.size() << " bytes after " << calls << " writes";
  }
  // A failing write ends it with that write's error.
  int calls = 0;
  EXPECT_EQ(ExeProc::WriteAll(block.data(), block.size(), ExeProc::kConsoleWriteMost,
                              [&](const char*, std::size_t, std::size_t* done) {
                                *done = 10;
                                return ++calls == 2 ? 232 : 0;
                              }),
            232);
  EXPECT_EQ(calls, 2);
}

}  // namespace
