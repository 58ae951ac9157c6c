/*
 * Builds the child's command line from the launch keys of one section. BuildLaunchCommand looks
 * the keys up through the DataControl in a fixed order, appends each value to one growing string,
 * adds the remaining command text and expands the whole. PassedLimit follows every key look-up and
 * the final expansion, so a passed limit leaves a plan with a stop and no command line.
 * NothingToRun judges the key values alone, before the remaining text could hide that they are
 * empty.
 */
#include "launcher/launch_command.h"

#include "config/data_control.h"
#include "env/env_calls.h"
#include "env/mbcs.h"
#include "launcher/log_scopes.h"
#include "launcher/lrun.h"
#include "log/logger.h"

namespace {

// Only the text is lowered, so the tail has to be given in lower case. The length test comes first
// because the unsigned subtraction would wrap for a shorter text.
bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  return Mbcs::ToLower(text.substr(text.size() - tail.size())) == tail;
}

// Inserts the extra runtime options in front of " -jar " (or, lacking that, " -cp ")
// of the pieces taken from the properties.
void InsertJavaOptions(std::string& command, const std::string& javaOptions) {
  // The options go in at the blank before the marker: "java" -jar w.jar with -Xmx1g becomes "java"
  // -Xmx1g  -jar w.jar. With neither marker the command stays unchanged.
  std::size_t at = Mbcs::Find(command, " -jar ");
  if (at == std::string::npos) at = Mbcs::Find(command, " -cp ");
  if (at != std::string::npos) command.insert(at, " " + javaOptions + " ");
  Logger::Info(LogScope::kJavaOptions, javaOptions);
}

// Ends the assembly when a look-up or the expansion has passed its limit; the ERROR
// naming what passed it has been logged by the options object.
bool PassedLimit(const DataControl& options, LaunchPlan* plan) {
  if (options.ExpansionOverflow().empty()) return false;
  plan->commandLine.clear();
  plan->stop = LaunchStop::ExpansionLimit;
  plan->stopText = ExpansionLimitText(options.ExpansionOverflow());
  return true;
}

}  // namespace

bool NothingToRun(const LaunchKeys& keys) {
  // Keys that were not looked up are still empty strings here, so they count as naming nothing.
  for (const std::string* value : {&keys.launcher, &keys.launcherArgs, &keys.javaArgs, &keys.classPath,
                                   &keys.mainClass, &keys.addtlArgs}) {
    if (!Mbcs::Trim(*value).empty()) return false;
  }
  return true;
}

std::size_t FindUninstaller(const std::string& text) {
  return Mbcs::Find(Mbcs::ToLower(text), kUninstallerFile);
}

std::string NothingToRunText(const std::string& section, const std::string& propertiesPath) {
  return "Nothing to run: no launch key (launchercmd, launcherargs, JavaArgs_1, Classpath, MainClass, "
         "AddtlArgs_1) has a value in section " +
         section + " or default of " + propertiesPath + ", nor on the command line";
}

LaunchPlan BuildLaunchCommand(std::string section, std::string propertiesPath, int launcherMode,
                              DataControl& options) {
  LaunchPlan plan;
  LaunchKeys keys;
  std::string command;

  keys.launcher = options.GetSetting(section, "launchercmd", propertiesPath);
  if (PassedLimit(options, &plan)) return plan;
  std::string launcher = keys.launcher;
  if (EndsWithNoCase(launcher, "javaw.exe")) {
    // The 9 is the length of "javaw.exe": C:\jre\bin\JAVAW.EXE becomes C:\jre\bin\java.exe. Only
    // the local copy changes; keys.launcher keeps the value looked up.
    if (launcherMode == LAUNCHER_MODE_CONSOLE) launcher.replace(launcher.size() - 9, 9, "java.exe");
    plan.show = 1;
    Logger::Info(LogScope::kLaunchCommand, command);
  }
  if (!launcher.empty()) {
    launcher = EnvCalls::ToHostSeparators(launcher);
    // Quoted so that a path with blanks stays one word; the closing blank separates the next
    // piece.
    command = "\"" + launcher + "\" ";
  }
  Logger::Info(LogScope::kLauncherCmd, launcher);

  keys.launcherArgs = options.GetSetting(section, "launcherargs", propertiesPath);
  if (PassedLimit(options, &plan)) return plan;
  if (!keys.launcherArgs.empty()) {
    command += keys.launcherArgs + " ";
    Logger::Info(LogScope::kLauncherArgs, keys.launcherArgs);
  } else {
    keys.javaArgs = options.JoinNumberedSettings(section, "JavaArgs_", propertiesPath);
    if (PassedLimit(options, &plan)) return plan;
    if (!keys.javaArgs.empty()) {
      // No blank is added here or for the AddtlArgs_ text, so the joined values must bring their
      // own separator.
      command += keys.javaArgs;
      Logger::Info(LogScope::kJavaArgs, keys.javaArgs);
    }
    keys.classPath = options.GetSetting(section, "Classpath", propertiesPath);
    if (PassedLimit(options, &plan)) return plan;
    if (!keys.classPath.empty()) {
      const std::string classPath = EnvCalls::ToHostSeparators(keys.classPath);
      command += classPath + " ";
      Logger::Info(LogScope::kClassPath, classPath);
    }
    keys.mainClass = options.GetSetting(section, "MainClass", propertiesPath);
    if (PassedLimit(options, &plan)) return plan;
    if (!keys.mainClass.empty()) {
      command += keys.mainClass + " ";
      Logger::Info(LogScope::kMainClass, keys.mainClass);
    }
    keys.addtlArgs = options.JoinNumberedSettings(section, "AddtlArgs_", propertiesPath);
    if (PassedLimit(options, &plan)) return plan;
    if (!keys.addtlArgs.empty()) {
      command += keys.addtlArgs;
      Logger::Info(LogScope::kAddtlArgs, keys.addtlArgs);
    }
  }

  // Has to run before the remaining command text is appended, or that text's first word would
  // become the program.
  if (NothingToRun(keys)) {
    plan.stop = LaunchStop::NothingToRun;
    plan.stopText = NothingToRunText(section, propertiesPath);
    Logger::Error(LogScope::kLauncherCmd, plan.stopText);
    return plan;
  }

  const std::string program = Mbcs::ToLower(options.GetProgramName());
  const std::string javaOptions = options.GetJavaOptions();
  if ((Mbcs::Find(program, "kestrel.exe") != std::string::npos ||
       Mbcs::Find(program, "plover.exe") != std::string::npos) &&
      !javaOptions.empty()) {
    // Done before the remaining text is added, so a " -jar " among the user's arguments is never
    // taken as the place to insert.
    InsertJavaOptions(command, javaOptions);
  }

  command += options.GetCommandLine();
  // Expansion runs over the joined text, so markers in the remaining command text are covered too.
  plan.commandLine = options.ExpandProperties(command);
  PassedLimit(options, &plan);
  return plan;
}
