#include "launcher/early_stop.h"

#include "config/data_control.h"
#include "config/option_parse.h"
#include "env/env_calls.h"
#include "env/mbcs.h"
#include "guard/message_display.h"
#include "launcher/lrun.h"
#include "env/system.h"
#include "log/logger.h"

namespace {
enum : int { kInitFailedId = 7 };
}  // namespace

std::string EarlyStopLine(const std::string& application, const std::string& text, int status,
                          const std::string& logFile) {
  std::string line = application.empty() ? std::string() : application + ": ";
  line += Mbcs::Trim(text);
  line += " (status " + std::to_string(status);
  if (!logFile.empty()) line += ", log " + logFile;
  line += ")";
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

bool EarlyStopLineShown(int launcherMode, bool noMessage) {
  return launcherMode == LAUNCHER_MODE_CONSOLE && !noMessage;
}

void ReportEarlyStop(int launcherMode, const std::string& text, int status) {
  if (!EarlyStopLineShown(launcherMode, NoMessage)) return;
  Effects().WriteErrorLine(EarlyStopLine(EnvCalls::ApplicationName(), text, status, Logger::LogFile));
}

std::string ModulePathCutText(const std::string& cutPath) {
  return "The launcher's own path is too long for the system to tell; it was cut to " + cutPath;
}

std::string ModulePathOutsideCodePageText(const std::string& path) {
  return "The launcher's own path holds characters that the system's code page lacks, and has no short form "
         "without them; read in that code page it is " +
         path;
}

void ReportInitFailure(int argc, const char* const* argv) {
  const bool noMessage = Options::Parse(JoinArguments(argc, argv)).noMessage;
  if (!EarlyStopLineShown(LAUNCHER_MODE_CONSOLE, noMessage)) return;
  const std::string name = EnvCalls::ApplicationNameFromPath(argc > 0 && argv[0] ? argv[0] : "");
  HostEffects().WriteErrorLine(EarlyStopLine(name, Messages::Load(kInitFailedId), 7, std::string()));
}
