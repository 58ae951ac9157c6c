#include "config/data_control.h"

#include <algorithm>

#include "env/env_calls.h"
#include "env/host_env.h"
#include "env/host_rules.h"
#include "env/mbcs.h"
#include "launcher/run_effects.h"
#include "log/logger.h"

bool NoMessage = false;

namespace {
ConfigWatcher*& Watcher() {
  static ConfigWatcher* watcher = nullptr;
  return watcher;
}

std::string Told(const std::string& option, std::string value) {
  if (Watcher()) Watcher()->OptionValue(option, value);
  return value;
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

DataControl::DataControl(std::string commandString) : commandLine(std::move(commandString)) {
  const std::string& module = EnvCalls::ModulePath();
  std::size_t slash = Mbcs::FindLast(module, HostRules::Sep());
  programName = slash == std::string::npos ? module : module.substr(slash + 1);

  FindOption("-wait", true);
  FindOption("-console", true);
  console = FindOption("-noconsole", true) == -1;
  NoMessage = FindOption("-nomessage", true) != -1;

  // The log path is fixed against the directory the launcher was started in: the run
  // changes directory later, and every entry of the run must reach the same file.
  std::string logFile = GetOptionValue("-applogloc", false);
  if (!logFile.empty()) {
    std::string full = Reads().FullPath(logFile);
    if (!full.empty()) logFile = full;
  }
  Logger::LogFile = logFile;

  GetOptionValue("-jrehome", true);
  javaOptions = GetOptionValue("-javaoptions", false);
  tempLocation = GetOptionValue("-templocation", true);
  if (tempLocation.empty()) tempLocation = EnvCalls::GetTemp();
  cleanup = FindOption("-nocleanup", true) == -1;
  Effects().CreateFolderTree(tempLocation);
  cleanDir = GetOptionValue("-cleandir", true);
  dataLocation = GetOptionValue("-datalocation", false);
  if (dataLocation.empty()) dataLocation = EnvCalls::GetUserDataDir();
  if (Logger::LogFile.empty()) Logger::LogFile = dataLocation + HostRules::Sep() + EnvCalls::GetLogFileName();
  autorun = FindOption("-autorun", true) != -1;
  if (Watcher()) Watcher()->Parsed(*this);
}

int DataControl::FindOption(std::string option, bool remove) {
  std::size_t shift = 0;
  return FindAndCut(option, remove, &shift);
}

int DataControl::FindAndCut(const std::string& option, bool remove, std::size_t* shift) {
  *shift = 0;
  std::size_t p = Mbcs::Find(Mbcs::ToLower(commandLine), option);
  if (p == std::string::npos) return -1;
  if (Watcher()) Watcher()->OptionFound(option, p, remove, commandLine);
  if (remove) {
    commandLine.erase(p, option.size());
    std::size_t lead = 0;
    while (lead < commandLine.size() && Mbcs::IsSpace(commandLine[lead])) ++lead;
    *shift = std::min(lead, p);
    commandLine = Mbcs::Trim(commandLine);
  }
  return static_cast<int>(p);
}

std::string DataControl::GetOptionValue(std::string option, bool remove) {
  std::size_t shift = 0;
  int found = FindAndCut(option, remove, &shift);
  if (found < 0) return std::string();
  // With remove the option text is gone and the value starts where the option stood.
  std::size_t p = static_cast<std::size_t>(found) - shift;
  std::size_t i = remove ? p : p + option.size();
  while (i < commandLine.size() && commandLine[i] == ' ') ++i;
  if (i >= commandLine.size()) return Told(option, std::string());

  std::string close(1, commandLine[i] == '"' ? '"' : ' ');
  std::size_t e = Mbcs::Find(commandLine, close, i + 1);
  e = e == std::string::npos ? commandLine.size() : e + 1;
  std::string value = commandLine.substr(i, e - i);
  if (remove) commandLine.erase(p, e - p);

  auto strip = [](char c) { return c == '"' || c == ' '; };
  std::size_t b = 0, n = value.size();
  while (b < n && strip(value[b])) ++b;
  while (n > b && strip(value[n - 1])) --n;
  return Told(option, value.substr(b, n - b));
}
