#include "launcher/launch_command.h"

#include "config/data_control.h"
#include "env/env_calls.h"
#include "env/mbcs.h"
#include "launcher/lrun.h"
#include "log/logger.h"

namespace {

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  return Mbcs::ToLower(text.substr(text.size() - tail.size())) == tail;
}

// Inserts the extra runtime options in front of " -jar " (or, lacking that, " -cp ")
// of the pieces taken from the properties.
void InsertJavaOptions(std::string& command, const std::string& javaOptions) {
  std::size_t at = Mbcs::Find(command, " -jar ");
  if (at == std::string::npos) at = Mbcs::Find(command, " -cp ");
  if (at != std::string::npos) command.insert(at, " " + javaOptions + " ");
  Logger::Info("Launcher::Run::start::javaoptions", javaOptions);
}

}  // namespace

LaunchPlan BuildLaunchCommand(std::string section, std::string propertiesPath, int launcherMode,
                              DataControl& options) {
  LaunchPlan plan;
  std::string command;

  std::string launcher = options.GetSetting(section, "launchercmd", propertiesPath);
  if (EndsWithNoCase(launcher, "javaw.exe")) {
    if (launcherMode == LAUNCHER_MODE_CONSOLE) launcher.replace(launcher.size() - 9, 9, "java.exe");
    plan.show = 1;
    Logger::Info("launch command=", command);
  }
  if (!launcher.empty()) {
    launcher = EnvCalls::ToHostSeparators(launcher);
    command = "\"" + launcher + "\" ";
  }
  Logger::Info("Launcher::Run::start::launchercmd", launcher);

  std::string launcherArgs = options.GetSetting(section, "launcherargs", propertiesPath);
  if (!launcherArgs.empty()) {
    command += launcherArgs + " ";
    Logger::Info("Launcher::Run::start::launcherargs", launcherArgs);
  } else {
    std::string javaArgs = options.JoinNumberedSettings(section, "JavaArgs_", propertiesPath);
    if (!javaArgs.empty()) {
      command += javaArgs;
      Logger::Info("Launcher::Run::start::javaargs", javaArgs);
    }
    std::string classPath = options.GetSetting(section, "Classpath", propertiesPath);
    if (!classPath.empty()) {
      classPath = EnvCalls::ToHostSeparators(classPath);
      command += classPath + " ";
      Logger::Info("Launcher::Run::start::classpath", classPath);
    }
    std::string mainClass = options.GetSetting(section, "MainClass", propertiesPath);
    if (!mainClass.empty()) {
      command += mainClass + " ";
      Logger::Info("Launcher::Run::start::mainclass", mainClass);
    }
    std::string extra = options.JoinNumberedSettings(section, "AddtlArgs_", propertiesPath);
    if (!extra.empty()) {
      command += extra;
      Logger::Info("Launcher::Run::start::addtlargs", extra);
    }
  }

  const std::string program = Mbcs::ToLower(options.GetProgramName());
  const std::string javaOptions = options.GetJavaOptions();
  if ((Mbcs::Find(program, "kestrel.exe") != std::string::npos ||
       Mbcs::Find(program, "plover.exe") != std::string::npos) &&
      !javaOptions.empty()) {
    InsertJavaOptions(command, javaOptions);
  }

  command += options.GetCommandLine();
  plan.commandLine = options.ExpandProperties(command);
  return plan;
}
