#include "env/env_calls.h"
#include "env/host_env.h"
#include "env/launcher_status.h"
#include "launcher/early_stop.h"
#include "launcher/log_scopes.h"
#include "launcher/lrun.h"
#include "launcher_version.h"
#include "log/logger.h"
#include "process/exe_proc.h"

// The version where a program without file properties keeps it (POSIX): "what launcher"
// or "strings launcher | grep @(#)" shows it, as the log's Launcher::version entry does.
[[gnu::used]] static const char kWhat[] = "@(#)" LAUNCHER_PRODUCT_NAME " launcher " LAUNCHER_VERSION;

int main(int argc, char** argv) {
  Host::RestrictLibrarySearch();
  ExeProc::PrepareLauncher();
  int status = LauncherStatus::kInitFailed;
  if (EnvCalls::InitApplication(argc > 0 ? argv[0] : nullptr)) {
    // The system's own text of the arguments: the C runtime's vector has been through the
    // code page with look-alikes put in for characters it lacks.
    const LauncherArguments args = ProcessArguments(argc, argv);
    LRun* run = new LRun(JoinArguments(args), LAUNCHER_MODE_CONSOLE, 1);
    run->argumentLoss = FindArgumentLoss(args);
    status = run->start();
    delete run;
  } else {
    ReportInitFailure(argc, argv);
  }
  Logger::Info(LogScope::kMain, status);
  return status;
}
