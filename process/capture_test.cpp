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
    // failure comes after the child's output, never among its bytes.
    std::string want = all;
    if (c.failAt >= 0 && c.mode == 200)
      want += std::string("<time>ERROR: ExeProc::ReadFromPipe=232") + HostLineEnd();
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

// The output and the child's end as the host's wait would see them, on a fake clock:
// each step comes after its delay, unless the wait's limit runs out first.
struct ScriptedOutput {
  struct Step {
    unsigned delayMs;
    ExeProc::OutputWait event;  // kReadable: the next block (the output's end after the last)
  };
  std::vector<Step> steps;
  std::vector<std::string> blocks;
  std::size_t nextStep = 0, nextBlock = 0;
  unsigned long long clock = 0, since = 0;  // since: when the next step's delay began
  std::vector<int> limits;

  ExeProc::OutputWait Await(int ms) {
    limits.push_back(ms);
    if (nextStep == steps.size()) {
      ADD_FAILURE() << "waited past the script";
      return ExeProc::OutputWait::kReadable;
    }
    const Step& step = steps[nextStep];
    const unsigned long long due = since + step.delayMs;
    if (ms >= 0 && due > clock + static_cast<unsigned long long>(ms)) {
      clock += static_cast<unsigned long long>(ms);
      return ExeProc::OutputWait::kTimedOut;
    }
    clock = due > clock ? due : clock;
    since = clock;
    ++nextStep;
    return step.event;
  }
  long long Read(char* buffer, std::size_t) {
    if (nextBlock == blocks.size()) return 0;
    const std::string& b = blocks[nextBlock++];
    std::memcpy(buffer, b.data(), b.size());
    return static_cast<long long>(b.size());
  }
};

// Once the child has ended, output that another process holds is copied while it keeps
// coming (1 s of silence at most, 3 s in all), then left; an interrupt leaves it at once.
TEST(ReadFromPipe, AfterTheChildsEndOutputIsCopiedForAShortTimeOnly) {
  using W = ExeProc::OutputWait;
  const std::string kBegin = "INFO: ExeProc::ReadFromPipe=Standard output";
  const std::string kHeld = "INFO: ExeProc::ReadFromPipe=Another process still holds the child's output";
  struct Case {
    const char* name;
    std::vector<ScriptedOutput::Step> steps;
    std::string wantCopied;
    bool held;
    unsigned long long wantEnd;  // the clock when reading stopped
  } cases[] = {
      {"output ends with the child", {{0, W::kReadable}, {10, W::kChildEnded}, {0, W::kReadable}, {0, W::kReadable}},
       "ab", false, 10},
      {"a grandchild writes within the quiet time, then lets go",
       {{0, W::kReadable}, {0, W::kChildEnded}, {900, W::kReadable}, {900, W::kReadable}},
       "ab", false, 1800},
      {"a grandchild holds the output silently",
       {{0, W::kReadable}, {0, W::kChildEnded}, {60000, W::kReadable}},
       "a", true, 1000},
      {"a grandchild keeps writing",
       {{0, W::kChildEnded}, {800, W::kReadable}, {800, W::kReadable}, {800, W::kReadable}, {800, W::kReadable},
        {800, W::kReadable}},
       "abc", true, 3000},
      {"an interrupt after the child's end",
       {{0, W::kReadable}, {0, W::kChildEnded}, {200, W::kStopped}, {0, W::kReadable}},
       "a", true, 200},
      {"the wait's limit passes and nothing came", {{0, W::kChildEnded}, {300, W::kTimedOut}, {500, W::kReadable}, {0, W::kReadable}},
       "a", false, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    ScriptedOutput out;
    out.steps = c.steps;
    out.blocks = {"a", "b", "c", "d", "e"};
    out.blocks.resize(c.wantCopied.size() + (c.held ? 2 : 0));
    FakeConsole console;
    ExeProc::CaptureStreams streams;
    streams.read = [&](char* b, std::size_t n) { return out.Read(b, n); };
    streams.await = [&](int ms) { return out.Await(ms); };
    streams.nowMs = [&] { return out.clock; };
    streams.writeConsole = [&](const char* d, std::size_t n) { return console.Write(d, n); };
    ExeProc::ReadFromPipe(200, streams);
    EXPECT_EQ(console.got, c.wantCopied);
    EXPECT_EQ(Logged(log).substr(0, c.wantCopied.size()), c.wantCopied);
    const std::vector<std::string> want =
        c.held ? std::vector<std::string>{kBegin, kHeld} : std::vector<std::string>{kBegin};
    EXPECT_EQ(log.Entries(), want);
    EXPECT_EQ(out.clock, c.wantEnd);
    // No limit while the child runs: a long silent child is never cut off.
    EXPECT_EQ(out.limits.front(), -1);
  }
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
