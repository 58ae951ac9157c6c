#include "launcher/lrun.h"

#include "env/env_calls.h"

std::string JoinArguments(int argc, const char* const* argv) {
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i] ? argv[i] : "";
    if (arg.empty()) {
      joined += "\"\"";
    } else if (arg.find(' ') != std::string::npos) {
      joined += "\"" + arg + "\"";
    } else {
      joined += arg;
    }
    joined += ' ';
  }
  return joined;
}

LRun::LRun(std::string commandLine_, int launcherMode_, int logDetails_)
    : launchHome(EnvCalls::GetModuleDir()),
      commandLine(std::move(commandLine_)),
      launcherMode(launcherMode_),
      logDetails(logDetails_) {}
