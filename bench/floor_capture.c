/* The floor of a captured run on Linux: the child's output through a 1 MiB pipe,
 * duplicated with tee(2) and spliced to standard output and to the log, which is opened
 * once without append and written at its end. No checks beyond what the measurement
 * needs. Usage: floor_capture LOG PROGRAM [ARG...] */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#define MOST (1 << 20)

static int move(int from, int to, size_t size) {
  while (size > 0) {
    ssize_t n = splice(from, NULL, to, NULL, size, SPLICE_F_MOVE);
    if (n <= 0) return -1;
    size -= (size_t)n;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: floor_capture LOG PROGRAM [ARG...]\n");
    return 2;
  }
  int log = open(argv[1], O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  int out[2], dup[2];
  if (log < 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(dup, O_CLOEXEC) != 0) return 2;
  fcntl(out[1], F_SETPIPE_SZ, MOST);
  fcntl(dup[1], F_SETPIPE_SZ, MOST);
  lseek(log, 0, SEEK_END);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  close(out[1]);
  for (;;) {
    ssize_t n = tee(out[0], dup[1], MOST, 0);
    if (n <= 0) break;
    if (move(out[0], 1, (size_t)n) != 0 || move(dup[0], log, (size_t)n) != 0) return 3;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
