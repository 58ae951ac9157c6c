/* The floor of a launch: what the launcher must do around a child that exits at once,
 * and no more. Opens the log once (append), writes a start line, starts the child with
 * its output on a pipe (vfork and exec), copies what comes to standard output and the
 * log, waits, writes the exit line. Usage: floor_start LOG PROGRAM [ARG...] */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: floor_start LOG PROGRAM [ARG...]\n");
    return 2;
  }
  int log = open(argv[1], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  int out[2];
  if (log < 0 || pipe2(out, O_CLOEXEC) != 0) return 2;
  static const char start[] = "INFO: floor started\n";
  if (write(log, start, sizeof start - 1) < 0) return 2;
  pid_t pid = vfork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  close(out[1]);
  char buffer[65536];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
    if (write(1, buffer, (size_t)n) < 0 || write(log, buffer, (size_t)n) < 0) return 3;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  char line[64];
  int len = snprintf(line, sizeof line, "INFO: exit=%d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  if (write(log, line, (size_t)len) < 0) return 3;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
