/*
 * Words the one-line reports of a launcher that stops early and writes them to standard error. The
 * text functions only build strings; ReportEarlyStop and ReportInitFailure do the writing, both
 * only when EarlyStopLineShown agrees: console mode, and messages not switched off.
 * StopForLackOfMemory also ends the process.
 */
#include "launcher/early_stop.h"

#include <cstdlib>

#include "config/data_control.h"
#include "config/option_parse.h"
#include "env/env_calls.h"
#include "env/launcher_status.h"
#include "env/mbcs.h"
#include "guard/message_display.h"
#include "launcher/log_scopes.h"
#include "launcher/lrun.h"
#include "env/system.h"
#include "log/logger.h"
#include "process/command_split.h"

namespace {
enum : int { kInitFailedId = 7 };
constexpr int kLackOfMemory = LauncherStatus::kLackOfMemory;
}  // namespace

// An empty application drops the prefix and an empty logFile the log part: "kit", "Stopped", 7 and
// "a.log" give "kit: Stopped (status 7, log a.log)".
std::string EarlyStopLine(const std::string& application, const std::string& text, int status,
                          const std::string& logFile) {
  std::string line = application.empty() ? std::string() : application + ": ";
  line += Mbcs::Trim(text);
  line += " (status " + std::to_string(status);
  if (!logFile.empty()) line += ", log " + logFile;
  line += ")";
  // Done last, so that a line break from the name, the text or the log path cannot split the
  // report; CR LF becomes two spaces.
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
  // The log is named only once Written() holds; otherwise the empty string keeps it out of the
  // line.
  const std::string log = Logger::Written() ? Logger::LogFile : std::string();
  Effects().WriteErrorLine(EarlyStopLine(EnvCalls::ApplicationName(), text, status, log));
}

std::string ChildFailureText(const std::string& commandLine, const ExeProc::Failure& failure) {
  std::string program;
  const bool named = CommandSplit::Program(commandLine, &program) && !program.empty();
  const std::string what = named ? program : std::string("the child (its command line names no program)");
  // A failure without words is told by its number: code 5 gives "error 5".
  std::string why = failure.text.empty() ? "error " + std::to_string(failure.code) : failure.text;
  // Windows' words may hold an insert for the file ("%1 is not a valid Win32 application.").
  const std::size_t insert = why.find("%1");
  // Only the first "%1" is replaced.
  if (insert != std::string::npos) why.replace(insert, 2, what);
  if (failure.stage == ExeProc::Failure::Stage::kWait)
    return "Lost the wait for the end of " + what + ": " + why;
  return "Cannot start " + what + ": " + why;
}

std::string ModulePathCutText(const std::string& cutPath) {
  return "The launcher's own path is too long for the system to tell; it was cut to " + cutPath;
}

std::string ModulePathOutsideCodePageText(const std::string& path) {
  return "The launcher's own path holds characters that the system's code page lacks, and has no short form "
         "without them; read in that code page it is " +
         path;
}

std::string UnconvertedFolderText(const EnvCalls::UnconvertedFolder& lost) {
  std::string source = lost.source;
  // Raises only an ASCII small first letter, since the source opens the sentence; "TMP" stays as
  // it is.
  if (!source.empty() && source[0] >= 'a' && source[0] <= 'z') source[0] = static_cast<char>(source[0] - 'a' + 'A');
  return source + " is " + lost.folder +
         " in the system's code page: its name holds characters that the code page lacks, and it has no short "
         "form without them, so it could name another folder; nothing is started";
}

// Does not return. _Exit runs no destructors or atexit handlers, so all reporting must come before
// it.
void StopForLackOfMemory() {
  MessageDisplay(LAUNCHER_MODE_CONSOLE, kLackOfMemory, "");
  ReportEarlyStop(LAUNCHER_MODE_CONSOLE, MessageText(kLackOfMemory, ""), kLackOfMemory);
  Logger::Info(LogScope::kMain, kLackOfMemory);
  std::_Exit(kLackOfMemory);
}

// Parses the arguments itself for noMessage instead of reading the global NoMessage. A missing or
// null argv[0] counts as an empty path, and no log is named.
void ReportInitFailure(int argc, const char* const* argv) {
  const bool noMessage = Options::Parse(JoinArguments(argc, argv)).noMessage;
  if (!EarlyStopLineShown(LAUNCHER_MODE_CONSOLE, noMessage)) return;
  const std::string name = EnvCalls::ApplicationNameFromPath(argc > 0 && argv[0] ? argv[0] : "");
  HostEffects().WriteErrorLine(
      EarlyStopLine(name, Messages::Load(kInitFailedId), LauncherStatus::kInitFailed, std::string()));
}
