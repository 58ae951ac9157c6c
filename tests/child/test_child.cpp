// A small child program for the tests: prints its argument vector and working directory,
// then exits with the code named by CHILD_EXIT. Behaviour is chosen by environment
// variables, so any command line can be passed through untouched:
//   CHILD_EXIT=N       exit code (default 0)
//   CHILD_SLEEP_MS=N   wait before exiting
//   CHILD_TOUCH=path   create this file once started (after the wait)
//   CHILD_QUIET=1      print nothing
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <filesystem>

namespace {
const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : nullptr;
}
}  // namespace

int main(int argc, char** argv) {
  if (!Env("CHILD_QUIET")) {
    for (int i = 1; i < argc; ++i) std::printf("arg[%d]=%s\n", i, argv[i]);
    std::error_code ec;
    std::printf("cwd=%s\n", std::filesystem::current_path(ec).string().c_str());
    std::fflush(stdout);
  }
  if (const char* ms = Env("CHILD_SLEEP_MS")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
  }
  if (const char* touch = Env("CHILD_TOUCH")) {
    if (std::FILE* f = std::fopen(touch, "w")) std::fclose(f);
  }
  const char* code = Env("CHILD_EXIT");
  return code ? static_cast<int>(std::strtol(code, nullptr, 0)) : 0;
}
