// The captured child's output on Linux without copies through the launcher: the output
// pipe, made large, is duplicated with tee(2) into a pipe of the launcher's, and the two
// are spliced to the console and to the log. POSIX builds only; elsewhere on POSIX (no
// tee or splice) it is never usable and the reads do the work.
#pragma once

#include <cstddef>
#include <functional>

namespace ExeProc {

// Asks for a pipe of 1 MiB where the system allows it (Linux F_SETPIPE_SZ): tee and
// splice gain over reads only with a large pipe. A refusal leaves the pipe as it is.
void EnlargePipe(int fd);

class SpliceCapture {
 public:
  // in: the read end of the child's output. console: the descriptor copied to, -1 for
  // none; a terminal is never spliced to. writeConsole: the ordinary console write, for
  // a console that takes no splice. interrupted: called after a wait that a signal broke.
  // stopped: true once the run is to end at once; a console that takes nothing is then
  // left, and what the child wrote still reaches the log as far as it was taken.
  SpliceCapture(int in, int console, std::function<int(const char*, std::size_t)> writeConsole,
                std::function<void()> interrupted, std::function<bool()> stopped);
  ~SpliceCapture();
  SpliceCapture(const SpliceCapture&) = delete;
  SpliceCapture& operator=(const SpliceCapture&) = delete;

  bool Usable() const { return usable_; }
  // As CaptureStreams::move.
  long long Move(bool copy, int* consoleError);

 private:
  long long MoveToLogOnly();
  long long MoveToConsoleOnly(int* consoleError);
  void CopyToConsole(std::size_t size, int* consoleError);
  void Discard(int fd, std::size_t size);
  void LogRest(std::size_t size);
  // Reads exactly size bytes that the pipe is known to hold, handing each piece on.
  bool Drain(int fd, std::size_t size, const std::function<void(const char*, std::size_t)>& use);

  int in_;
  int console_;
  int dup_[2] = {-1, -1};
  bool usable_ = false;
  std::function<int(const char*, std::size_t)> writeConsole_;
  std::function<void()> interrupted_;
  std::function<bool()> stopped_;
};

}  // namespace ExeProc
