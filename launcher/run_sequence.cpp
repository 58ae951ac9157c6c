#include <memory>

#include "cleanup/clean_proc.h"
#include "config/data_control.h"
#include "config/option_parse.h"
#include "env/env_calls.h"
#include "env/host_rules.h"
#include "env/mbcs.h"
#include "guard/message_display.h"
#include "guard/mutex_obj.h"
#include "launcher/early_stop.h"
#include "launcher/launch_command.h"
#include "launcher/log_scopes.h"
#include "launcher/lrun.h"
#include "env/system.h"
#include "log/logger.h"

namespace {

// Every occurrence of "_console" removed, left to right.
std::string WithoutConsoleSuffix(std::string name) {
  const std::string cut = "_console";
  for (std::size_t at = name.find(cut); at != std::string::npos; at = name.find(cut, at)) {
    name.erase(at, cut.size());
  }
  return name;
}

// Enters the folder. One that cannot be entered leaves the directory as it is, and is
// told: a WARNING with the system's reason, and once on standard error (unless
// "-nomessage"), since the child then runs, and writes, elsewhere.
void EnterWorkingFolder(const std::string& dir) {
  SystemReason reason;
  if (Effects().SetCurrentDir(dir, &reason)) return;
  const std::string stays = EnvCalls::GetCurrentDir();
  const std::string why = reason.text.empty() ? "error " + std::to_string(reason.code)
                                              : reason.text + " (error " + std::to_string(reason.code) + ")";
  Logger::Warning(LogScope::kStartDirEnter,
                  dir + ": " + why + "; the child runs in " + stays);
  if (!NoMessage) {
    Effects().WriteErrorLine(EnvCalls::ApplicationName() + ": cannot enter the working folder " + dir + ": " +
                             why + "; the child runs in " + stays);
  }
}

// Sets the working directory from the "startdir" setting: absent, the launcher's own
// folder; present but empty, the directory the launcher was started in; else the value.
void ChooseWorkingDirectory(const std::string& startDir, const std::string& launchHome) {
  if (startDir.empty()) {
    EnterWorkingFolder(launchHome);
    Logger::Info(LogScope::kStartDirLaunchHome, launchHome);
  } else if (startDir == " ") {
    Logger::Info(LogScope::kStartDirWorkingDir, EnvCalls::GetCurrentDir());
  } else {
    std::string dir = EnvCalls::ToHostSeparators(startDir);
    EnterWorkingFolder(dir);
    Logger::Info(LogScope::kStartDir, dir);
  }
}

// The clean directory taken against the directory the launcher was started in, as
// "-applogloc" is: by the system's full-path rules on Windows; on POSIX joined to it as
// written, so that ".." after a link is resolved where the script is written, by the
// system. Empty when the directory cannot be told.
std::string AnchoredCleanDir(const std::string& cleanDir) {
  if (cleanDir.empty()) return cleanDir;
  if (HostRules::Windows()) {
    const Host::AnsiText full = Reads().FullPath(cleanDir);
    if (full.exact) return full.text;
    EnvCalls::NoteUnconvertedFolder("the full path of -cleandir " + cleanDir, full.text);
    return std::string();
  }
  if (cleanDir[0] == '/') return cleanDir;
  const std::string start = Reads().CurrentDir().text;
  if (start.empty()) return start;
  return start.back() == '/' ? start + cleanDir : start + "/" + cleanDir;
}

// The script for the clean directory, only when it is the folder the caller named.
std::string CleanUp(const std::string& cleanDir, const std::string& anchored, const std::string& commandLine) {
  const std::string given = Options::GivenValue(commandLine, "-cleandir");
  if (!CleanScript::NamedAsGiven(cleanDir, given, HostRules::Windows())) {
    Logger::Warning(LogScope::kCleanDir,
                    "\"" + cleanDir + "\" is not the folder named, \"" + given + "\"");
    return std::string();
  }
  Logger::Info(LogScope::kCleanDir, anchored);
  if (anchored.empty()) return std::string();
  return Run::CreateCleanProc(anchored);
}

// A coded message (box or log entry) and the console line of the early stop it ends.
int StopWithMessage(int launcherMode, MessageCode code, const std::string& extra) {
  MessageDisplay(launcherMode, code, extra);
  ReportEarlyStop(launcherMode, MessageText(code, extra), code);
  return code;
}

// The stop for a folder the system names that has no form in the code page (7).
int StopForUnconvertedFolder(int launcherMode) {
  const std::string text = UnconvertedFolderText(EnvCalls::FirstUnconvertedFolder());
  Logger::Error(LogScope::kRunCodePage, text);
  ReportEarlyStop(launcherMode, text, 7);
  return 7;
}

}  // namespace

std::string LRun::PropertiesFilePath() const {
  return launchHome + HostRules::Sep() + WithoutConsoleSuffix(EnvCalls::ApplicationName()) + ".ini";
}

std::string LRun::LocatePropertiesFile() {
  std::string path = PropertiesFilePath();
  if (!Reads().PathExists(path)) {
    StopWithMessage(launcherMode, -100, path);
    return std::string();
  }
  return path;
}

int LRun::start() {
  auto options = std::make_unique<DataControl>(commandLine);
  std::unique_ptr<MutexObj> guard;
  // The run's temporary folder: the "-templocation" value or the host's temporary folder.
  tempLocation = options->GetTempLocation();
  const std::string dataLocation = options->GetDataLocation();
  // Before the working directory changes.
  const std::string anchoredCleanDir = AnchoredCleanDir(options->GetCleanDir());

  // A cut path names another folder, or another file, than the launcher's own; so may a
  // path whose characters the code page lacks (a look-alike folder beside the kit).
  if (EnvCalls::ModulePathCut() || EnvCalls::ModulePathOutsideCodePage()) {
    const std::string text = EnvCalls::ModulePathCut() ? ModulePathCutText(EnvCalls::ModulePath())
                                                       : ModulePathOutsideCodePageText(EnvCalls::ModulePath());
    Logger::Error(LogScope::kModulePath, text);
    ReportEarlyStop(launcherMode, text, 7);
    return 7;
  }
  // So may a folder the system names (TMP, USERPROFILE, the current folder): nothing has
  // been made or written for it.
  if (EnvCalls::AnyUnconvertedFolder()) return StopForUnconvertedFolder(launcherMode);
  if (!options->UnresolvedLogPath().empty()) {
    ReportEarlyStop(launcherMode, LogPathUnresolvedText(options->UnresolvedLogPath(), HostRules::Windows()), -1);
    return -1;
  }
  if (argumentLoss.child) {
    Logger::Error(LogScope::kArguments, ArgumentLossText());
    ReportEarlyStop(launcherMode, ArgumentLossText(), -1);
    return -1;
  }

  const std::string propertiesPath = LocatePropertiesFile();
  if (propertiesPath.empty()) return -100;

  Logger::Open("Launcher");
  Logger::Info(LogScope::kTempLocation, tempLocation);
  Logger::Info(LogScope::kUserHome, dataLocation);

  const std::string platform = EnvCalls::GetOs();
  if (platform.empty()) return StopWithMessage(launcherMode, -101, "");
  if (!options->GetProperties(propertiesPath)) {
    const int status = StopWithMessage(launcherMode, -103, "");
    options->ClearProperties();
    return status;
  }
  // WORKINGDIR, when the property list has it, is the folder the launcher was started in.
  if (EnvCalls::AnyUnconvertedFolder()) {
    options->ClearProperties();
    return StopForUnconvertedFolder(launcherMode);
  }
  if (logDetails) Logger::Info(LogScope::kParam, commandLine);
  Logger::Info(LogScope::kIniFile, propertiesPath);
  Logger::Info(LogScope::kPlatform, platform);

  const std::string startDir = options->GetSetting(platform, "startdir", propertiesPath);
  if (!options->ExpansionOverflow().empty()) {
    options->ClearProperties();
    ReportEarlyStop(launcherMode, ExpansionLimitText(options->ExpansionOverflow()), -1);
    return -1;
  }
  ChooseWorkingDirectory(startDir, launchHome);

  guard = std::make_unique<MutexObj>(platform, propertiesPath);
  if (guard->IsRunning(options->autorun ? 1 : 0) == 183) {
    options->ClearProperties();
    return 183;
  }

  const LaunchPlan plan = BuildLaunchCommand(platform, propertiesPath, launcherMode, *options);
  if (plan.stop != LaunchStop::None) {
    guard->Close();
    options->ClearProperties();
    ReportEarlyStop(launcherMode, plan.stopText, -1);
    return -1;
  }
  int status;
  ExeProc::Failure failure;
  if (Mbcs::Find(Mbcs::ToLower(plan.commandLine), "uninstall.jar") != std::string::npos) {
    // Started from outside the folder being uninstalled, and not waited for: in a fresh
    // folder of its own, which nobody else can have filled with programs or libraries that
    // a relative name in the command would find.
    const std::string parent = !tempLocation.empty() ? tempLocation : EnvCalls::GetUserDataDir();
    if (EnvCalls::AnyUnconvertedFolder()) {
      guard->Close();
      options->ClearProperties();
      return StopForUnconvertedFolder(launcherMode);
    }
    int error = 0;
    const std::string workDir = MakeUninstallFolder(
        parent, EnvCalls::ApplicationName(), [](std::uint64_t* bits) { return Reads().Rand(bits); },
        [](const std::string& path) { return Effects().CreatePrivateFolder(path); }, &error);
    if (workDir.empty() || !Effects().SetCurrentDir(workDir, nullptr)) {
      const std::string text = UninstallFolderText(parent, workDir.empty() ? error : Host::kFolderBadPath);
      Logger::Error(LogScope::kUninstallDir, text);
      guard->Close();
      options->ClearProperties();
      ReportEarlyStop(launcherMode, text, -1);
      return -1;
    }
    Logger::Info(LogScope::kUninstallDir, workDir);
    Logger::Info(LogScope::kRunUninstall, plan.commandLine);
    status = Effects().RunDetached(plan.commandLine, &failure);
  } else {
    if (options->IsConsole()) {
      if (logDetails) Logger::Info(LogScope::kRunCaptured, plan.commandLine);
      status = Effects().RunCaptured(launcherMode, plan.show, plan.commandLine, &failure);
    } else {
      if (logDetails) Logger::Info(LogScope::kRunPlain, plan.commandLine);
      status = Effects().RunPlain(plan.commandLine, &failure);
    }
    cleanScript.clear();
    cleanDir = options->GetCleanDir();
    if (options->IsCleanup() && !cleanDir.empty() && argumentLoss.cleanDir) {
      Logger::Warning(LogScope::kCleanup, CleanDirLossText(cleanDir));
    } else if (options->IsCleanup() && !cleanDir.empty()) {
      cleanScript = CleanUp(cleanDir, anchoredCleanDir, commandLine);
      Logger::Info(LogScope::kCleanup, cleanScript);
    }
  }
  if (failure.stage != ExeProc::Failure::Stage::kNone) {
    ReportEarlyStop(launcherMode, ChildFailureText(plan.commandLine, failure), status);
  }
  guard->Close();
  options->ClearProperties();
  return status;
}
