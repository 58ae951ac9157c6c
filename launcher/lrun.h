// The run object: one launch from the launcher's command line to a status.
#pragma once

#include <string>

enum : int { LAUNCHER_MODE_WINDOWED = 100, LAUNCHER_MODE_CONSOLE = 200 };

// The arguments from index 1 on, each followed by one blank; one holding a blank is
// wrapped in double quotes, an empty one is written as two double quotes.
std::string JoinArguments(int argc, const char* const* argv);

class LRun {
 public:
  LRun(std::string commandLine, int launcherMode, int logDetails);
  virtual ~LRun() = default;

  // The run sequence; returns the status that becomes the exit status.
  int start();
  // Full path of the properties file beside the launcher, or empty after reporting it missing.
  std::string LocatePropertiesFile();
  // Where the properties file must be: the launcher's folder, the application name
  // without "_console", ".ini".
  std::string PropertiesFilePath() const;

  std::string cleanDir;
  std::string cleanScript;
  std::string launchHome;
  std::string commandLine;
  int launcherMode;
  int logDetails;
  std::string tempLocation;
};
