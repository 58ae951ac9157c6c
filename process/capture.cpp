#include "process/capture.h"

#include <memory>

#include "log/logger.h"
#include "process/log_scopes.h"

namespace ExeProc {

namespace {
constexpr int kConsoleMode = 200;
}  // namespace

int WriteAll(const char* data, std::size_t size, std::size_t most,
             const std::function<int(const char* data, std::size_t size, std::size_t* done)>& write) {
  while (size > 0) {
    std::size_t done = 0;
    int error = write(data, size < most ? size : most, &done);
    if (error != 0) return error;
    data += done;
    size -= done;
  }
  return 0;
}

namespace {

// Whether output can be read now; false once reading is to stop with the output still
// held by another process (the time after the child's end is over, or an interrupt).
class AfterChild {
 public:
  explicit AfterChild(const CaptureStreams& streams) : streams_(streams) {}
  bool AwaitOutput() {
    if (!streams_.await) return true;
    for (;;) {
      int limit = -1;
      if (ended_) {
        const unsigned long long now = streams_.nowMs();
        const unsigned long long quietEnd = lastOutput_ + kAfterChildQuietMs;
        const unsigned long long mostEnd = endedAt_ + kAfterChildMostMs;
        const unsigned long long until = quietEnd < mostEnd ? quietEnd : mostEnd;
        if (now >= until) return false;
        limit = static_cast<int>(until - now);
      }
      switch (streams_.await(limit)) {
        case OutputWait::kReadable:
          return true;
        case OutputWait::kChildEnded:
          ended_ = true;
          endedAt_ = lastOutput_ = streams_.nowMs();
          break;
        case OutputWait::kTimedOut:
          break;
        case OutputWait::kStopped:
          return false;
      }
    }
  }
  void OutputCame() {
    if (ended_) lastOutput_ = streams_.nowMs();
  }

 private:
  const CaptureStreams& streams_;
  bool ended_ = false;
  unsigned long long endedAt_ = 0, lastOutput_ = 0;
};

}  // namespace

void ReadFromPipe(int launcherMode, const CaptureStreams& streams) {
  Logger::Info(LogScope::kReadFromPipe, "Standard output");
  bool copy = launcherMode == kConsoleMode && static_cast<bool>(streams.writeConsole);
  // Read into as it is: never filled first.
  std::unique_ptr<char[]> block(new char[kReadBlock]);
  Logger::RawAppender log;
  AfterChild after(streams);
  bool moving = static_cast<bool>(streams.move);
  // The first failed console write, logged once the output has ended: an entry among
  // the child's bytes could split one of its lines.
  int consoleFailure = 0;
  for (;;) {
    if (!after.AwaitOutput()) {
      Logger::Info(LogScope::kReadFromPipe, "Another process still holds the child's output");
      break;
    }
    if (moving) {
      // Nothing is lost when moving stops: the reads go on from the next byte.
      int consoleError = 0;
      long long moved = streams.move(copy, &consoleError);
      if (consoleError != 0) {
        consoleFailure = consoleError;
        copy = false;
      }
      if (moved == 0) break;
      if (moved > 0) after.OutputCame();
      if (moved < 0) moving = false;
      continue;
    }
    long long count = streams.read(block.get(), kReadBlock);
    if (count <= 0) break;
    std::size_t size = static_cast<std::size_t>(count);
    if (copy) {
      int error = streams.writeConsole(block.get(), size);
      if (error != 0) {
        // The console went away: the child's output still goes to the log, and the
        // child is not cut off by a pipe nobody reads.
        consoleFailure = error;
        copy = false;
      }
    }
    log.Append(block.get(), size);
    after.OutputCame();
  }
  if (consoleFailure != 0) Logger::Error(LogScope::kReadFromPipe, consoleFailure);
}

}  // namespace ExeProc
