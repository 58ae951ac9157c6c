// The captured run's reading step, apart from the system calls that feed it: every
// block of the child's output goes to the console (when the launcher copies there) and
// then to the log, block by block, until the output ends.
#pragma once

#include <cstddef>
#include <functional>

namespace ExeProc {

// The most that one read from the child's output takes.
constexpr std::size_t kReadBlock = 64 * 1024;

// After the direct child has ended, its output is still copied while it keeps coming:
// until this long passes with nothing, and for at most the longer time in all. A
// process the child started may hold the output long after the child's end.
constexpr unsigned kAfterChildQuietMs = 1000;
constexpr unsigned kAfterChildMostMs = 3000;

// What the host's wait on the child's output answered.
enum class OutputWait {
  kReadable,    // a read will not block: output, or the output's end
  kChildEnded,  // the child has ended (answered once); its output may still come
  kTimedOut,    // the time given passed
  kStopped,     // an interrupt that came after the child's end: stop at once
};

struct CaptureStreams {
  // Reads up to size bytes of the child's output: the count read; 0 or less once the
  // output has ended (or the read failed, which ends it the same way).
  std::function<long long(char* buffer, std::size_t size)> read;
  // Waits until the output can be read, the child ends, an interrupt stops the wait,
  // or ms milliseconds pass (negative: no limit). Empty: the output is read until its
  // end, however long another process holds it.
  std::function<OutputWait(int ms)> await;
  // A steady clock in milliseconds, for the time after the child's end.
  std::function<unsigned long long()> nowMs;
  // Writes all the bytes to the launcher's console: 0, or the system's error code.
  // Empty when the launcher has no console to copy to.
  std::function<int(const char* data, std::size_t size)> writeConsole;
  // Where the host can move the output without copying it through the launcher (Linux
  // tee and splice): moves what the child wrote next to the console (when copy) and the
  // log, and returns the count moved, 0 once the output has ended, or -1 when this way
  // cannot go on, nothing of the output lost: the reads above take over. A failed
  // console write sets *consoleError, as writeConsole would report it. Empty elsewhere.
  std::function<long long(bool copy, int* consoleError)> move;
};

// The most that one console write takes on Windows: larger writes can fail on Windows 7
// consoles ("not enough space"), which would end the console copy.
constexpr std::size_t kConsoleWriteMost = 32767;

// Writes all the bytes, at most `most` in one call to write, which reports the count it
// took in *done: 0, or the first error code write returns.
int WriteAll(const char* data, std::size_t size, std::size_t most,
             const std::function<int(const char* data, std::size_t size, std::size_t* done)>& write);

// Logs that reading begins, then reads until the output ends, or, once the child has
// ended, until the time after it is over or an interrupt stops it: another process
// still holds the output then (logged as INFO). Under launcher mode 200
// each block is first copied to the console; the first failed console write ends the
// copying, never the reading, and is logged once the output has ended, after the child's
// bytes. Each block reaches the log file whole,
// NUL bytes included, before the next read. Where the streams can move, they move until
// they cannot, then the reads take over.
void ReadFromPipe(int launcherMode, const CaptureStreams& streams);

}  // namespace ExeProc
