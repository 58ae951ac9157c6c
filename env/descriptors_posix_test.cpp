#include "env/descriptors_posix.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

// A reader in a process of its own that takes the pipe's bytes slowly, in small pieces,
// and ends with 0 when it got exactly `expected` of them.
pid_t SlowReader(int readEnd, int writeEnd, std::size_t expected) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  close(writeEnd);
  std::size_t got = 0;
  char piece[4096];
  for (;;) {
    usleep(200);
    ssize_t n = read(readEnd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  _exit(got == expected ? 0 : 1);
}

// A console another program left non-blocking fills up at once; the writes wait for it
// rather than losing the rest.
TEST(DescriptorsPosix, WriteAllWaitsForADescriptorLeftNonBlocking) {
  int fds[2];
  ASSERT_TRUE(Host::MakePipe(fds));
  ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  const std::string data(1 << 20, 'x');  // far more than the pipe holds
  const pid_t reader = SlowReader(fds[0], fds[1], data.size());
  ASSERT_GT(reader, 0);
  close(fds[0]);
  EXPECT_EQ(Host::WriteAll(fds[1], data.data(), data.size()), 0);
  close(fds[1]);
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader got another count";
}

// A stop asked for before a write ends the writes with 0, the rest unwritten; a failed
// write gives the system's code.
TEST(DescriptorsPosix, WriteAllStopsWhenAskedAndReportsAFailure) {
  int fds[2];
  ASSERT_TRUE(Host::MakePipe(fds));
  int asked = 0;
  auto stopAtOnce = [](void* context, bool) {
    ++*static_cast<int*>(context);
    return false;
  };
  EXPECT_EQ(Host::WriteAll(fds[1], "abc", 3, stopAtOnce, &asked), 0);
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  char byte;
  EXPECT_EQ(read(fds[0], &byte, 1), -1) << "nothing was written";
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(Host::WriteAll(fds[1], "abc", 3), EBADF);
}

// A descriptor that landed on a standard one (the launcher started with 0, 1 or 2 closed)
// moves above them; any other stays where it is.
TEST(DescriptorsPosix, AboveStandardMovesOnlyTheStandardDescriptors) {
  const int saved = dup(0);
  ASSERT_GE(saved, 3);
  close(0);
  const int fd = open("/dev/null", O_RDONLY);
  ASSERT_EQ(fd, 0);
  const int moved = Host::AboveStandard(fd);
  EXPECT_GE(moved, 3);
  EXPECT_EQ(fcntl(0, F_GETFD), -1) << "the old place is closed";
  EXPECT_NE(fcntl(moved, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(Host::AboveStandard(moved), moved);
  EXPECT_EQ(Host::AboveStandard(-1), -1);
  close(moved);
  ASSERT_EQ(dup2(saved, 0), 0);
  close(saved);
}

}  // namespace
