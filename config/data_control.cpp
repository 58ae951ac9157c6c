#include "config/data_control.h"

#include "config/option_parse.h"
#include "env/env_calls.h"
#include "env/host_env.h"
#include "env/host_rules.h"
#include "env/mbcs.h"
#include "env/system.h"
#include "log/logger.h"

bool NoMessage = false;

namespace {
ConfigWatcher*& Watcher() {
  static ConfigWatcher* watcher = nullptr;
  return watcher;
}
}  // namespace

ConfigWatcher* WatchConfig(ConfigWatcher* watcher) {
  ConfigWatcher* previous = Watcher();
  Watcher() = watcher;
  return previous;
}

void DataControl::TellSettingRead(const std::string& section, const std::string& key,
                                  const std::string& value, bool overridden) const {
  if (Watcher()) Watcher()->SettingRead(*this, section, key, value, overridden);
}

DataControl::DataControl(std::string commandString) {
  const std::string& module = EnvCalls::ModulePath();
  std::size_t slash = Mbcs::FindLast(module, HostRules::Sep());
  programName = slash == std::string::npos ? module : module.substr(slash + 1);

  // The search and cut first, then what the values set, in the parse's order.
  Options::Parsed parsed = Options::Parse(std::move(commandString), Watcher());
  commandLine = std::move(parsed.commandLine);
  console = parsed.console;
  NoMessage = parsed.noMessage;

  // The log path is fixed against the directory the launcher was started in: the run
  // changes directory later, and every entry of the run must reach the same file.
  std::string logFile = parsed.appLogLoc;
  if (!logFile.empty()) {
    std::string full = Reads().FullPath(logFile);
    if (!full.empty()) logFile = full;
  }
  Logger::LogFile = logFile;

  javaOptions = parsed.javaOptions;
  tempLocation = parsed.tempLocation;
  if (tempLocation.empty()) tempLocation = EnvCalls::GetTemp();
  cleanup = parsed.cleanup;
  Effects().CreateFolderTree(tempLocation);
  cleanDir = parsed.cleanDir;
  dataLocation = parsed.dataLocation;
  if (dataLocation.empty()) dataLocation = EnvCalls::GetUserDataDir();
  if (Logger::LogFile.empty()) Logger::LogFile = dataLocation + HostRules::Sep() + EnvCalls::GetLogFileName();
  // A link at the log's own path is followed only inside the account's own profile:
  // elsewhere (a shared or system folder) another account could put one there.
  Logger::FollowFinalLink = EnvCalls::IsInsideFolder(Logger::LogFile, EnvCalls::GetProfileDir());
  Logger::Quiet = NoMessage;
  autorun = parsed.autorun;
  if (Watcher()) Watcher()->Parsed(*this);
}

int DataControl::FindOption(std::string option, bool remove) {
  return Options::Find(commandLine, option, remove, Watcher());
}

std::string DataControl::GetOptionValue(std::string option, bool remove) {
  return Options::Value(commandLine, option, remove, Watcher());
}
