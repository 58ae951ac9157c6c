// The run object: one launch from the launcher's command line to a status.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "env/host_env.h"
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

// The launcher's arguments as its decisions read them: in the ANSI code page, each marked
// when a character of it has no form there ('?' stands in its place).
using LauncherArguments = std::vector<Host::AnsiText>;

// The arguments after the program in a command line as the system keeps it (its UTF-16
// text, as UTF-8), split as the C runtime splits it, each converted by toAnsi. The program
// runs to the closing double quote when it opens with one, else to the first blank or tab.
LauncherArguments ArgumentsFromCommandLine(const std::string& commandLine,
                                           const std::function<Host::AnsiText(const std::string&)>& toAnsi);
// This process's arguments: from the system's command line where it keeps one, else the
// vector as it came (exact).
LauncherArguments ProcessArguments(int argc, const char* const* argv);
// The arguments joined as JoinArguments joins them.
std::string JoinArguments(const LauncherArguments& args);

// What arguments that did not convert exactly would change in the run: text for the child
// (the remaining command text), the clean-up folder.
struct ArgumentLoss {
  bool child = false;
  bool cleanDir = false;
};
// Found by parsing the options twice, once with the converted text and once with every '?'
// of the inexact arguments replaced by another character: what differs depends on them.
ArgumentLoss FindArgumentLoss(const LauncherArguments& args);
std::string ArgumentLossText();
std::string CleanDirLossText(const std::string& cleanDir);

// A fresh folder for an uninstall run to work in, under `parent`: "<application>_uninstall_<n>"
// with n the 64 bits of a `draw` in 16 hexadecimal digits (a number nobody can tell, from
// more names than anyone can make beforehand), made by `create` (Host::CreatePrivateFolder's
// codes). A name already taken is passed over, up to kUninstallFolderTries names. Empty
// when none could be made, *error then holding the last code, or when a draw failed
// (false: it has said why), *error then kFolderBadPath.
constexpr int kUninstallFolderTries = 32;
std::string MakeUninstallFolder(const std::string& parent, const std::string& application,
                                const std::function<bool(std::uint64_t*)>& draw,
                                const std::function<int(const std::string&)>& create, int* error);
std::string UninstallFolderText(const std::string& parent, int error);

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
  // Set by the entry point from its arguments.
  ArgumentLoss argumentLoss;
};
