#include "process/capture.h"

#include <memory>

#include "log/logger.h"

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

void ReadFromPipe(int launcherMode, const CaptureStreams& streams) {
  Logger::Info("ExeProc::ReadFromPipe", "Standard output");
  bool copy = launcherMode == kConsoleMode && static_cast<bool>(streams.writeConsole);
  // Read into as it is: never filled first.
  std::unique_ptr<char[]> block(new char[kReadBlock]);
  Logger::RawAppender log;
  bool moving = static_cast<bool>(streams.move);
  while (moving) {
    int consoleError = 0;
    long long moved = streams.move(copy, &consoleError);
    if (consoleError != 0) {
      Logger::Error("ExeProc::ReadFromPipe", consoleError);
      copy = false;
    }
    if (moved == 0) return;
    if (moved < 0) moving = false;
  }
  for (;;) {
    long long count = streams.read(block.get(), kReadBlock);
    if (count <= 0) break;
    std::size_t size = static_cast<std::size_t>(count);
    if (copy) {
      int error = streams.writeConsole(block.get(), size);
      if (error != 0) {
        // The console went away: the child's output still goes to the log, and the
        // child is not cut off by a pipe nobody reads.
        Logger::Error("ExeProc::ReadFromPipe", error);
        copy = false;
      }
    }
    log.Append(block.get(), size);
  }
}

}  // namespace ExeProc
