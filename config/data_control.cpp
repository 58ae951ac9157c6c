#include "config/data_control.h"

#include <cctype>

#include "config/option_parse.h"
#include "env/env_calls.h"
#include "env/host_env.h"
#include "env/host_rules.h"
#include "env/mbcs.h"
#include "env/system.h"
#include "log/logger.h"

bool NoMessage = false;

namespace {
// Returned by reference so that WatchConfig can assign through the call; the watcher is not owned
// and must outlive its use here.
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

std::string AbsoluteLogPath(const std::string& given, const std::string& full, bool windowsRules,
                            bool* unresolved) {
  *unresolved = false;
  if (!full.empty()) return full;
  auto sep = [](char c) { return c == '\\' || c == '/'; };
  // The size tests come first so that short text is never indexed past its end. "C:run.log" fails
  // because its third character is no separator.
  const bool qualified =
      windowsRules ? (given.size() >= 2 && sep(given[0]) && sep(given[1])) ||
                         (given.size() >= 3 && std::isalpha(static_cast<unsigned char>(given[0])) &&
                          given[1] == ':' && sep(given[2]))
                   : !given.empty() && given[0] == '/';
  if (qualified) return given;
  *unresolved = true;
  return std::string();
}

std::string LogPathUnresolvedText(const std::string& given, bool windowsRules) {
  const char* why = windowsRules ? " (too long)"
                                 : ": the current folder is gone (removed while the caller was in it) or its path "
                                   "is too long to tell";
  return "The log file " + given + " is a relative path whose full path the system cannot give" + why +
         "; nothing is started";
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

  // The folders taken from the system come first: one that has no form in the code page
  // stops the run (EnvCalls::FirstUnconvertedFolder) before anything is made or written.
  EnvCalls::ForgetUnconvertedFolders();

  // The log path is fixed against the directory the launcher was started in: the run
  // changes directory later, and every entry of the run must reach the same file.
  std::string logFile = parsed.appLogLoc;
  if (!logFile.empty()) {
    bool unresolved = false;
    const Host::AnsiText full = Reads().FullPath(logFile);
    if (!full.exact) EnvCalls::NoteUnconvertedFolder("the full path of -applogloc " + parsed.appLogLoc, full.text);
    logFile = AbsoluteLogPath(logFile, full.exact ? full.text : std::string(), HostRules::Windows(), &unresolved);
    if (unresolved && full.exact) unresolvedLogPath = parsed.appLogLoc;
  }
  if (!EnvCalls::AnyUnconvertedFolder()) Logger::LogFile = logFile;

  javaOptions = parsed.javaOptions;
  cleanup = parsed.cleanup;
  cleanDir = parsed.cleanDir;
  dataLocation = parsed.dataLocation;
  if (dataLocation.empty()) dataLocation = EnvCalls::GetUserDataDir();
  tempLocation = parsed.tempLocation;
  if (tempLocation.empty() && !EnvCalls::AnyUnconvertedFolder()) tempLocation = EnvCalls::GetTemp();
  if (EnvCalls::AnyUnconvertedFolder()) {
    Logger::LogFile.clear();
    tempLocation.clear();
  } else {
    Effects().CreateFolderTree(tempLocation);
  }
  if (Logger::LogFile.empty() && unresolvedLogPath.empty() && !EnvCalls::AnyUnconvertedFolder()) {
    Logger::LogFile = dataLocation + HostRules::Sep() + EnvCalls::GetLogFileName();
  }
  // A link at the log's own path is followed only inside the account's own profile:
  // elsewhere (a shared or system folder) another account could put one there.
  Logger::FollowFinalLink = EnvCalls::IsInsideFolder(Logger::LogFile, EnvCalls::GetProfileDir());
  Logger::Quiet = NoMessage;
  autorun = parsed.autorun;
  if (Watcher()) Watcher()->Parsed(*this);
}

// Letter case matters: in "app -Foo  bar -x ", "-foo" gives 4 and "-Foo" gives -1.
int DataControl::FindOption(std::string option, bool remove) {
  return Options::Find(commandLine, option, remove, Watcher());
}

// With remove set, option and value are cut from commandLine, so positions found earlier may no
// longer hold.
std::string DataControl::GetOptionValue(std::string option, bool remove) {
  return Options::Value(commandLine, option, remove, Watcher());
}
