// Assembly of the child's command line from the launch keys, options and remaining text.
#pragma once

#include <string>

class DataControl;

struct LaunchPlan {
  std::string commandLine;
  unsigned char show = 0;  // 1: the launcher command ended with javaw.exe
};

LaunchPlan BuildLaunchCommand(std::string section, std::string propertiesPath, int launcherMode,
                              DataControl& options);
