#include "env/env_calls.h"
#include "launcher/early_stop.h"
#include "launcher/lrun.h"
#include "log/logger.h"
#include "process/exe_proc.h"

int main(int argc, char** argv) {
  ExeProc::PrepareLauncher();
  int status = 7;
  if (EnvCalls::InitApplication(argc > 0 ? argv[0] : nullptr)) {
    std::string commandLine = JoinArguments(argc, argv);
    LRun* run = new LRun(commandLine, LAUNCHER_MODE_CONSOLE, 1);
    status = run->start();
    delete run;
  } else {
    ReportInitFailure(argc, argv);
  }
  Logger::Info("Launcher::main", status);
  return status;
}
