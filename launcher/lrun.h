// The run object: one launch from the launcher's command line to a status.
#pragma once

#include <string>

#include "env/mbcs.h"

enum : int { LAUNCHER_MODE_WINDOWED = 100, LAUNCHER_MODE_CONSOLE = 200 };

// The arguments from index 1 on, each written by QuoteArgument and followed by one blank,
// so that the C runtime's splitting (CommandSplit::Arguments) gives them back.
std::string JoinArguments(int argc, const char* const* argv);

// One argument as the C runtime reads it back: as it stands unless it is empty or holds
// a blank, a tab, a double quote, a carriage return, a line feed, a vertical tab or a
// form feed; then in double quotes, with every double quote escaped
// by a backslash and the backslashes before a double quote or the closing one doubled.
std::string QuoteArgument(const std::string& arg, const Mbcs::LeadTable& t = Mbcs::Active());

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
