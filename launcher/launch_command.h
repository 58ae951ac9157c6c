// Assembly of the child's command line from the launch keys, options and remaining text.
#pragma once

#include <string>

class DataControl;

// Why no child may be started with the plan.
enum class LaunchStop {
  None,
  NothingToRun,    // every launch key is empty: the caller's first argument would be the program
  ExpansionLimit,  // an expansion would pass its limit (DataControl::ExpansionOverflow names it)
};

struct LaunchPlan {
  std::string commandLine;
  unsigned char show = 0;  // 1: the launcher command ended with javaw.exe
  LaunchStop stop = LaunchStop::None;
  std::string stopText;    // what was logged as the ERROR of the stop
};

// The values of the launch keys as the assembly looked them up; the four after
// launcherArgs are not looked up when it is set.
struct LaunchKeys {
  std::string launcher, launcherArgs, javaArgs, classPath, mainClass, addtlArgs;
};

// Whether the keys name nothing to run: each is set nowhere or holds only blanks (a key
// present with an empty value). The remaining command text would then start the child.
bool NothingToRun(const LaunchKeys& keys);
std::string NothingToRunText(const std::string& section, const std::string& propertiesPath);

// The file whose name in a command line, in any case, makes the run an uninstall run:
// started detached in a fresh folder of its own and not waited for.
inline constexpr char kUninstallerFile[] = "uninstall.jar";
// Where a text names it; npos when it does not.
std::size_t FindUninstaller(const std::string& text);

// The plan, or a stop that has been logged as an ERROR; its command line is then empty.
LaunchPlan BuildLaunchCommand(std::string section, std::string propertiesPath, int launcherMode,
                              DataControl& options);
