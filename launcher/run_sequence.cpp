#include <memory>

#include "cleanup/clean_proc.h"
#include "config/data_control.h"
#include "config/option_parse.h"
#include "env/env_calls.h"
#include "env/host_rules.h"
#include "env/launcher_status.h"
#include "env/mbcs.h"
#include "guard/message_display.h"
#include "guard/mutex_obj.h"
#include "launcher/early_stop.h"
#include "launcher/launch_command.h"
#include "launcher/log_scopes.h"
#include "launcher/lrun.h"
#include "launcher_version.h"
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
  Logger::Warning(LogScope::kStartDirEnter, dir + ": " + why + "; the child runs in " + stays);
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
    Logger::Warning(LogScope::kCleanDir, "\"" + cleanDir + "\" is not the folder named, \"" + given + "\"");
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
    StopWithMessage(launcherMode, LauncherStatus::kPropertiesMissing, path);
    return std::string();
  }
  return path;
}

namespace {

// Where a step leaves the run: on to the next step, or ended with a status (everything it
// has to say, said).
struct Stop {
  bool ends = false;
  int status = 0;
};
constexpr Stop kGoOn{};
constexpr Stop EndWith(int status) { return Stop{true, status}; }

// One run of the sequence, step by step. What the run holds is let go by its owners when
// the run ends, on every path: the property list with the options, the product's own
// mutex with the guard (released first).
class Sequence {
 public:
  explicit Sequence(LRun& run) : run_(run), options_(std::make_unique<DataControl>(run.commandLine)) {
    // The run's temporary folder: the "-templocation" value or the host's temporary folder.
    run.tempLocation = options_->GetTempLocation();
    dataLocation_ = options_->GetDataLocation();
    // Before the working directory changes.
    anchoredCleanDir_ = AnchoredCleanDir(options_->GetCleanDir());
  }

  // The names the run goes by, before anything is made or written for them.
  Stop CheckNames();
  // The log opened, the platform and the property list.
  Stop ReadProperties();
  Stop EnterWorkingDirectory();
  Stop Exclude();
  Stop BuildCommand();
  // Always ends the run: with the child's status, or -1 when it cannot be started.
  Stop RunChild();

 private:
  // The uninstall run's own folder entered; else the run ends.
  Stop EnterUninstallFolder();
  int RunWaited(ExeProc::Failure* failure);
  void WriteCleanUp();

  LRun& run_;
  std::unique_ptr<DataControl> options_;
  std::unique_ptr<MutexObj> guard_;
  std::string dataLocation_;
  std::string anchoredCleanDir_;
  std::string propertiesPath_;
  std::string platform_;
  LaunchPlan plan_;
};

Stop Sequence::CheckNames() {
  const int mode = run_.launcherMode;
  // A cut path names another folder, or another file, than the launcher's own; so may a
  // path whose characters the code page lacks (a look-alike folder beside the kit).
  if (EnvCalls::ModulePathCut() || EnvCalls::ModulePathOutsideCodePage()) {
    const std::string text = EnvCalls::ModulePathCut() ? ModulePathCutText(EnvCalls::ModulePath())
                                                       : ModulePathOutsideCodePageText(EnvCalls::ModulePath());
    Logger::Error(LogScope::kModulePath, text);
    ReportEarlyStop(mode, text, LauncherStatus::kInitFailed);
    return EndWith(LauncherStatus::kInitFailed);
  }
  // So may a folder the system names (TMP, USERPROFILE, the current folder): nothing has
  // been made or written for it.
  if (EnvCalls::AnyUnconvertedFolder()) return EndWith(StopForUnconvertedFolder(mode));
  if (!options_->UnresolvedLogPath().empty()) {
    ReportEarlyStop(mode, LogPathUnresolvedText(options_->UnresolvedLogPath(), HostRules::Windows()),
                    LauncherStatus::kFailed);
    return EndWith(LauncherStatus::kFailed);
  }
  if (run_.argumentLoss.child) {
    Logger::Error(LogScope::kArguments, ArgumentLossText());
    ReportEarlyStop(mode, ArgumentLossText(), LauncherStatus::kFailed);
    return EndWith(LauncherStatus::kFailed);
  }
  return kGoOn;
}

Stop Sequence::ReadProperties() {
  propertiesPath_ = run_.LocatePropertiesFile();
  if (propertiesPath_.empty()) return EndWith(LauncherStatus::kPropertiesMissing);

  Logger::Open("Launcher");
  // Which launcher wrote this log: the version of the Windows file properties and of
  // "kitcheck --version".
  Logger::Info(LogScope::kVersion, LAUNCHER_VERSION);
  Logger::Info(LogScope::kTempLocation, run_.tempLocation);
  Logger::Info(LogScope::kUserHome, dataLocation_);

  platform_ = EnvCalls::GetOs();
  if (platform_.empty()) return EndWith(StopWithMessage(run_.launcherMode, LauncherStatus::kPlatformUnknown, ""));
  if (!options_->GetProperties(propertiesPath_)) return EndWith(StopWithMessage(run_.launcherMode, LauncherStatus::kLackOfMemory, ""));
  // WORKINGDIR, when the property list has it, is the folder the launcher was started in.
  if (EnvCalls::AnyUnconvertedFolder()) return EndWith(StopForUnconvertedFolder(run_.launcherMode));
  if (run_.logDetails) Logger::Info(LogScope::kParam, run_.commandLine);
  Logger::Info(LogScope::kIniFile, propertiesPath_);
  Logger::Info(LogScope::kPlatform, platform_);
  return kGoOn;
}

Stop Sequence::EnterWorkingDirectory() {
  const std::string startDir = options_->GetSetting(platform_, "startdir", propertiesPath_);
  if (!options_->ExpansionOverflow().empty()) {
    ReportEarlyStop(run_.launcherMode, ExpansionLimitText(options_->ExpansionOverflow()), LauncherStatus::kFailed);
    return EndWith(LauncherStatus::kFailed);
  }
  ChooseWorkingDirectory(startDir, run_.launchHome);
  return kGoOn;
}

Stop Sequence::Exclude() {
  guard_ = std::make_unique<MutexObj>(platform_, propertiesPath_);
  if (guard_->IsRunning(options_->autorun ? 1 : 0) != LauncherStatus::kConflict) return kGoOn;
  // An automatic run is told nothing, as "-nomessage" is: the log has the conflict.
  if (!options_->autorun) ReportEarlyStop(run_.launcherMode, guard_->ConflictText(), LauncherStatus::kConflict);
  return EndWith(LauncherStatus::kConflict);
  return kGoOn;
}

Stop Sequence::BuildCommand() {
  plan_ = BuildLaunchCommand(platform_, propertiesPath_, run_.launcherMode, *options_);
  if (plan_.stop == LaunchStop::None) return kGoOn;
  ReportEarlyStop(run_.launcherMode, plan_.stopText, LauncherStatus::kFailed);
  return EndWith(LauncherStatus::kFailed);
}

Stop Sequence::RunChild() {
  ExeProc::Failure failure;
  int status = 0;
  if (FindUninstaller(plan_.commandLine) != std::string::npos) {
    const Stop stop = EnterUninstallFolder();
    if (stop.ends) return stop;
    Logger::Info(LogScope::kRunUninstall, plan_.commandLine);
    status = Effects().RunDetached(plan_.commandLine, &failure);
  } else {
    status = RunWaited(&failure);
    WriteCleanUp();
  }
  if (failure.stage != ExeProc::Failure::Stage::kNone) {
    ReportEarlyStop(run_.launcherMode, ChildFailureText(plan_.commandLine, failure), status);
  }
  return EndWith(status);
}

Stop Sequence::EnterUninstallFolder() {
  // Started from outside the folder being uninstalled, and not waited for: in a fresh
  // folder of its own, which nobody else can have filled with programs or libraries that
  // a relative name in the command would find.
  const std::string parent = !run_.tempLocation.empty() ? run_.tempLocation : EnvCalls::GetUserDataDir();
  if (EnvCalls::AnyUnconvertedFolder()) return EndWith(StopForUnconvertedFolder(run_.launcherMode));
  int error = 0;
  const std::string workDir = MakeUninstallFolder(
      parent, EnvCalls::ApplicationName(), [](std::uint64_t* bits) { return Reads().Rand(bits); },
      [](const std::string& path) { return Effects().CreatePrivateFolder(path); }, &error);
  if (workDir.empty() || !Effects().SetCurrentDir(workDir, nullptr)) {
    const std::string text = UninstallFolderText(parent, workDir.empty() ? error : Host::kFolderBadPath);
    Logger::Error(LogScope::kUninstallDir, text);
    ReportEarlyStop(run_.launcherMode, text, LauncherStatus::kFailed);
    return EndWith(LauncherStatus::kFailed);
  }
  Logger::Info(LogScope::kUninstallDir, workDir);
  return kGoOn;
}

int Sequence::RunWaited(ExeProc::Failure* failure) {
  if (options_->IsConsole()) {
    if (run_.logDetails) Logger::Info(LogScope::kRunCaptured, plan_.commandLine);
    return Effects().RunCaptured(run_.launcherMode, plan_.show, plan_.commandLine, failure);
  }
  if (run_.logDetails) Logger::Info(LogScope::kRunPlain, plan_.commandLine);
  return Effects().RunPlain(plan_.commandLine, failure);
}

void Sequence::WriteCleanUp() {
  run_.cleanScript.clear();
  run_.cleanDir = options_->GetCleanDir();
  if (!options_->IsCleanup() || run_.cleanDir.empty()) return;
  if (run_.argumentLoss.cleanDir) {
    Logger::Warning(LogScope::kCleanup, CleanDirLossText(run_.cleanDir));
    return;
  }
  run_.cleanScript = CleanUp(run_.cleanDir, anchoredCleanDir_, run_.commandLine);
  Logger::Info(LogScope::kCleanup, run_.cleanScript);
}

}  // namespace

int LRun::start() {
  using Step = Stop (Sequence::*)();
  static constexpr Step kSteps[] = {
      &Sequence::CheckNames, &Sequence::ReadProperties, &Sequence::EnterWorkingDirectory,
      &Sequence::Exclude,    &Sequence::BuildCommand,   &Sequence::RunChild};
  Sequence run(*this);
  for (const Step step : kSteps) {
    const Stop stop = (run.*step)();
    if (stop.ends) return stop.status;
  }
  return -1;  // not reached: the child's run always ends the sequence
}
