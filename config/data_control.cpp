#include "config/data_control.h"

#include "config/option_parse.h"
#include "env/env_calls.h"
#include "env/host_env.h"
#include "env/mbcs.h"
#include "log/logger.h"

bool NoMessage = false;

DataControl::DataControl(std::string commandString) {
  const std::string& module = EnvCalls::ModulePath();
  std::size_t slash = Mbcs::FindLast(module, Host::kSep);
  programName = slash == std::string::npos ? module : module.substr(slash + 1);

  // The search and cut first, then what the values set, in the parse's order.
  Options::Parsed parsed = Options::Parse(std::move(commandString));
  commandLine = std::move(parsed.commandLine);
  console = parsed.console;
  NoMessage = parsed.noMessage;

  // The log path is fixed against the directory the launcher was started in: the run
  // changes directory later, and every entry of the run must reach the same file.
  std::string logFile = parsed.appLogLoc;
  if (!logFile.empty()) {
    std::string full = Host::FullPath(logFile);
    if (!full.empty()) logFile = full;
  }
  Logger::LogFile = logFile;

  javaOptions = parsed.javaOptions;
  tempLocation = parsed.tempLocation;
  if (tempLocation.empty()) tempLocation = EnvCalls::GetTemp();
  cleanup = parsed.cleanup;
  Host::CreateFolderTree(tempLocation);
  cleanDir = parsed.cleanDir;
  dataLocation = parsed.dataLocation;
  if (dataLocation.empty()) dataLocation = EnvCalls::GetUserDataDir();
  if (Logger::LogFile.empty()) Logger::LogFile = dataLocation + Host::kSep + EnvCalls::GetLogFileName();
  autorun = parsed.autorun;
}

int DataControl::FindOption(std::string option, bool remove) { return Options::Find(commandLine, option, remove); }

std::string DataControl::GetOptionValue(std::string option, bool remove) {
  return Options::Value(commandLine, option, remove);
}
