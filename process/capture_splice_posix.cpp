#include "process/capture_splice.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "env/descriptors_posix.h"
#include "log/logger.h"

namespace ExeProc {

#ifdef __linux__

namespace {
constexpr std::size_t kPipeSize = 1 << 20;
constexpr std::size_t kPiece = 64 * 1024;

// Waits until the descriptor is ready for the events; false on a failure other than a
// signal (which is reported through interrupted), and, errno EINTR, at a stop request.
bool WaitFor(int fd, short events, const std::function<void()>& interrupted,
             const std::function<bool()>& stopped) {
  struct pollfd p = {fd, events, 0};
  for (;;) {
    if (poll(&p, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
    interrupted();
    if (stopped()) {
      errno = EINTR;
      return false;
    }
  }
}
}  // namespace

void EnlargePipe(int fd) { (void)fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kPipeSize)); }

SpliceCapture::SpliceCapture(int in, int console, std::function<int(const char*, std::size_t)> writeConsole,
                             std::function<void()> interrupted, std::function<bool()> stopped)
    : in_(in),
      console_(console),
      writeConsole_(std::move(writeConsole)),
      interrupted_(std::move(interrupted)),
      stopped_(std::move(stopped)) {
  // A terminal shows the output as it comes: the reads serve it better.
  if (console_ >= 0 && isatty(console_)) return;
  if (!Host::MakePipe(dup_)) {
    dup_[0] = dup_[1] = -1;
    return;
  }
  EnlargePipe(dup_[1]);
  usable_ = true;
}

SpliceCapture::~SpliceCapture() {
  if (dup_[0] >= 0) close(dup_[0]);
  if (dup_[1] >= 0) close(dup_[1]);
}

bool SpliceCapture::Drain(int fd, std::size_t size,
                          const std::function<void(const char*, std::size_t)>& use) {
  std::unique_ptr<char[]> buffer(new char[kPiece]);
  while (size > 0) {
    ssize_t n = read(fd, buffer.get(), size < kPiece ? size : kPiece);
    if (n < 0 && errno == EINTR) {
      interrupted_();
      continue;
    }
    if (n <= 0) return false;
    use(buffer.get(), static_cast<std::size_t>(n));
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void SpliceCapture::Discard(int fd, std::size_t size) {
  Drain(fd, size, [](const char*, std::size_t) {});
}

void SpliceCapture::LogRest(std::size_t size) {
  Drain(dup_[0], size, [](const char* data, std::size_t n) { Logger::AppendBytes(data, n); });
}

void SpliceCapture::CopyToConsole(std::size_t size, int* consoleError) {
  Drain(in_, size, [&](const char* data, std::size_t n) {
    if (*consoleError == 0) *consoleError = writeConsole_(data, n);
  });
}

long long SpliceCapture::MoveToLogOnly() {
  for (;;) {
    if (!WaitFor(in_, POLLIN, interrupted_, stopped_)) return -1;
    long long moved = -1;
    // Nothing is taken from the pipe when the splice fails: the reads then go on
    // from the same byte, and tell a failed write once.
    bool spliced = Logger::WriteAtEnd([&](int fd) {
      ssize_t n = splice(in_, nullptr, fd, nullptr, kPipeSize, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
      if (n >= 0) {
        moved = n;
      } else if (errno == EAGAIN || errno == EINTR) {
        moved = -2;  // nothing there after all: wait again
      }
      return 0;
    });
    if (!spliced || moved == -1) return -1;
    if (moved >= 0) return moved;
  }
}

long long SpliceCapture::MoveToConsoleOnly(int* consoleError) {
  for (;;) {
    // Stopped: the reads take over, and their wait ends the copy.
    if (stopped_()) return -1;
    ssize_t n = splice(in_, nullptr, console_, nullptr, kPipeSize, SPLICE_F_MOVE);
    if (n >= 0) return n;
    if (errno == EINTR) {
      interrupted_();
    } else if (errno == EAGAIN) {
      if (!WaitFor(console_, POLLOUT, interrupted_, stopped_)) return -1;
    } else if (errno == EINVAL) {
      return -1;  // nothing taken: the reads go on
    } else {
      *consoleError = errno;
      return -1;
    }
  }
}

long long SpliceCapture::Move(bool copy, int* consoleError) {
  if (!usable_) return -1;
  const bool log = !Logger::LogFile.empty();
  if (!copy) return log ? MoveToLogOnly() : -1;
  if (!log) return MoveToConsoleOnly(consoleError);

  // The next bytes, duplicated (tee takes nothing from the pipe).
  ssize_t got;
  while ((got = tee(in_, dup_[1], kPipeSize, 0)) < 0 && errno == EINTR) interrupted_();
  if (got <= 0) return got == 0 ? 0 : -1;
  const std::size_t size = static_cast<std::size_t>(got);

  // To the console, taken from the child's pipe; at a stop request no longer (the run
  // ends at once, whatever the console takes).
  std::size_t left = size;
  while (left > 0 && *consoleError == 0 && !stopped_()) {
    ssize_t n = splice(in_, nullptr, console_, nullptr, left, SPLICE_F_MOVE);
    if (n > 0) {
      left -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      interrupted_();
    } else if (n < 0 && errno == EAGAIN) {
      if (!WaitFor(console_, POLLOUT, interrupted_, stopped_) && !stopped_()) *consoleError = errno;
    } else if (n < 0 && errno != EINVAL) {
      *consoleError = errno;
    } else {
      // A console that takes no splice: this block by the ordinary write, the rest by
      // the reads.
      usable_ = false;
      CopyToConsole(left, consoleError);
      left = 0;
    }
  }
  if (left > 0) Discard(in_, left);  // the console went away or was left: the log still gets them

  // To the log, from the duplicate, at the log's end.
  std::size_t logged = 0;
  bool spliced = Logger::WriteAtEnd([&](int fd) {
    while (logged < size) {
      ssize_t n = splice(dup_[0], nullptr, fd, nullptr, size - logged, SPLICE_F_MOVE);
      if (n > 0) {
        logged += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        // EINVAL: a file system that takes no splice, said by nobody; the writes below
        // tell a real failure.
        return 0;
      }
    }
    return 0;
  });
  if (!spliced || logged < size) {
    usable_ = false;
    LogRest(size - logged);
  }
  return static_cast<long long>(size);
}

#else

void EnlargePipe(int) {}

SpliceCapture::SpliceCapture(int in, int console, std::function<int(const char*, std::size_t)> writeConsole,
                             std::function<void()> interrupted, std::function<bool()> stopped)
    : in_(in),
      console_(console),
      writeConsole_(std::move(writeConsole)),
      interrupted_(std::move(interrupted)),
      stopped_(std::move(stopped)) {}
SpliceCapture::~SpliceCapture() = default;
long long SpliceCapture::Move(bool, int*) { return -1; }

#endif

}  // namespace ExeProc
