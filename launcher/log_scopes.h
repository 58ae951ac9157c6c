// The log scopes of the run sequence and of the launcher's start and end. The texts are
// the log's format: readers of the log (kitcheck among them) compare these constants,
// never a copy.
#pragma once

namespace LogScope {

// The launcher's exit status, or its stop for lack of memory; an internal failure.
inline constexpr char kMain[] = "Launcher::main";
inline constexpr char kMainInternal[] = "Launcher::main::internal";

// What the run found before it reads the properties file.
inline constexpr char kRunCodePage[] = "LRun::start::codepage";
inline constexpr char kModulePath[] = "LRun::start::modulepath";
inline constexpr char kArguments[] = "LRun::start::arguments";
inline constexpr char kVersion[] = "Launcher::version";
inline constexpr char kTempLocation[] = "LRun::start::templocation";
inline constexpr char kUserHome[] = "LRun::start::USERHOME";
inline constexpr char kParam[] = "LRun::start::param";
inline constexpr char kIniFile[] = "Launcher::Run::start::inifile";
inline constexpr char kPlatform[] = "Launcher::Run::start::platform";

// The working directory, by the rule that chose it, and a folder that cannot be entered.
inline constexpr char kStartDirLaunchHome[] = "Launcher::Run::start::startdir(launchhome)";
inline constexpr char kStartDirWorkingDir[] = "Launcher::Run::start::startdir(workingdir)";
inline constexpr char kStartDir[] = "Launcher::Run::start::startdir";
inline constexpr char kStartDirEnter[] = "Launcher::Run::start::startdir::SetCurrentDirectory";

// The command line, key by key, and the program that cannot be set.
inline constexpr char kJavaOptions[] = "Launcher::Run::start::javaoptions";
inline constexpr char kLaunchCommand[] = "launch command=";
inline constexpr char kLauncherCmd[] = "Launcher::Run::start::launchercmd";
inline constexpr char kLauncherArgs[] = "Launcher::Run::start::launcherargs";
inline constexpr char kJavaArgs[] = "Launcher::Run::start::javaargs";
inline constexpr char kClassPath[] = "Launcher::Run::start::classpath";
inline constexpr char kMainClass[] = "Launcher::Run::start::mainclass";
inline constexpr char kAddtlArgs[] = "Launcher::Run::start::addtlargs";

// The way the child is run, and the clean-up folder and script.
inline constexpr char kUninstallDir[] = "Launcher::Run::start::uninstalldir";
inline constexpr char kRunUninstall[] = "Launcher::Run::start::Run as uninstall";
inline constexpr char kRunCaptured[] = "Launcher::Run::start::Run with stdout";
inline constexpr char kRunPlain[] = "Launcher::Run::start::Run as without stdout";
inline constexpr char kCleanDir[] = "Launcher::Run::start::cleandir";
inline constexpr char kCleanup[] = "Launcher::Run::start::cleanup";

}  // namespace LogScope
