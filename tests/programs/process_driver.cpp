// Runs one command line the way the launcher does, for the tests and the capture
// benchmark: process_driver [--peak-rss] display|wait|execute [LOGFILE]
// The command line comes from the environment variable PROCESS_DRIVER_COMMAND, so it
// reaches the runner exactly as written. The exit status is the runner's result;
// --peak-rss prints the driver's own peak resident memory to standard error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "log/logger.h"
#include "process/exe_proc.h"

int main(int argc, char** argv) {
  int i = 1;
  bool peak = i < argc && std::strcmp(argv[i], "--peak-rss") == 0;
  if (peak) ++i;
  const char* way = i < argc ? argv[i++] : "";
  if (i < argc) Logger::LogFile = argv[i];
  const char* command = std::getenv("PROCESS_DRIVER_COMMAND");
  if (!command) {
    std::fprintf(stderr, "usage: PROCESS_DRIVER_COMMAND=... %s [--peak-rss] display|wait|execute [LOGFILE]\n",
                 argv[0]);
    return 2;
  }
  ExeProc::PrepareLauncher();
  int result;
  if (std::strcmp(way, "display") == 0) {
    result = ExeProc::ExeandDisplay(200, 0, command);
  } else if (std::strcmp(way, "wait") == 0) {
    result = ExeProc::ExeandWait(command);
  } else if (std::strcmp(way, "execute") == 0) {
    result = ExeProc::execute(command);
  } else {
    std::fprintf(stderr, "unknown way: %s\n", way);
    return 2;
  }
#ifndef _WIN32
  if (peak) {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "peak_rss_kib=%ld\n", usage.ru_maxrss);
  }
#endif
  return result;
}
