// What kitcheck tells about one start of a kit: every decision the launcher would make,
// where each value came from, what the launcher would do, and the findings.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "env/env_calls.h"
#include "env/host_rules.h"
#include "kitcheck/recorder.h"

namespace KitCheck {

struct Request {
  std::string launcher;  // the launcher file of the kit, as given
  std::string severity = "info";  // the lowest severity that counts towards exit status 1
  std::vector<std::string> args;
  // Per entry of args, whether it came in the code page exactly (false: '?' stands for
  // characters it lacks); empty when every one did.
  std::vector<bool> argsExact;
  HostRules::Os host = HostRules::Built();
  std::string platform;  // "wx6" or "win" in place of the host's answer; empty: the host's
  // The ANSI code page of the machine judged by the Windows rules; 0: this machine's own,
  // or kDefaultCodePage judged from another host.
  int codePage = 0;
  std::vector<std::string> exclude;  // codes of findings neither shown nor counted
};

// A value and where it came from.
struct Sourced {
  std::string value;
  std::string source;
};

struct OptionUse {
  std::string option;
  std::size_t at = 0;  // where it was found in the command text of that moment
  bool cut = false;
  bool valueRead = false;
  std::string value;
  bool override = false;  // "-" and a setting key
};

struct PlaceholderUse {
  std::string name, value, from;  // from: "file", "master", "built-in"
};

struct KeyUse {
  std::string key;
  std::string value;   // as the launcher uses it
  std::string raw;     // as written in the file or given on the command line
  std::string source;  // "option -key", "[wx6]", "[default]", "not set"
  std::vector<PlaceholderUse> placeholders;
};

struct PropertyUse {
  std::string name, value, from;  // from: "file", "master", "built-in"
};

struct IdentityUse {
  std::string identity, display, mutex, state;
};

struct Finding {
  std::string code;
  std::string severity;  // "error", "warning", "info"
  std::string message;
  // What it concerns: the properties file with a section and key, or an argument.
  std::string file, section, key, argument;
  std::size_t line = 0;  // the line of the file it is about, from 1; 0: none
  std::string fix;       // what to change, where it is known
  // The fix as an edit of the properties file, where it is one: line editLine (from 1)
  // becomes editText. 0: the fix is no such edit.
  std::size_t editLine = 0;
  std::string editText;
  std::size_t count = 1; // identical findings merged into this one
};

// The severities, highest first: "error" 0, "warning" 1, "info" 2; -1 when unknown.
int SeverityRank(const std::string& severity);

struct Report {
  std::string host;
  bool foreign = false;
  int codePage = 0;  // the ANSI code page judged by (Windows rules); 0 under the POSIX rules
  Sourced launcher, applicationName, propertiesFile;
  // The launcher and its properties file in the notation LAUNCHER was given in (relative
  // where it was), as the formats for other tools name them.
  std::string launcherGiven, propertiesGiven;
  bool launcherCut = false;  // Windows tells the launcher its path cut: it ends with 7
  // A folder the system names (TMP, USERPROFILE, the current folder, ...) that has no form
  // in the code page: the launcher ends with 7 before it makes anything.
  EnvCalls::UnconvertedFolder unconvertedFolder;
  bool propertiesFound = false;
  Sourced platform;
  std::string section;
  Sourced dataLocation, logFile, tempLocation;
  bool tempCreated = false;

  std::string commandText;  // the launcher's arguments joined
  std::vector<OptionUse> options;
  bool remainingKnown = false;
  std::string remainingText;
  std::vector<PlaceholderUse> remainingPlaceholders;  // replaced in the final command line

  std::vector<KeyUse> keys;
  std::vector<PropertyUse> properties;
  std::string masterFile;

  Sourced workingDir;

  std::string id, idDisplay, norunwith;
  std::vector<IdentityUse> exclusion;
  std::string ownMutex;

  bool childStarts = false;      // the launcher gets as far as starting its child
  bool childFails = false;       // ... and the start fails: the launcher ends with -1
  std::string childFailure;      // the system's words for it
  ExeProc::Way childWay = ExeProc::Way::kCaptured;  // how the child is run, when it is
  std::string runWay, runWhy;                       // its name in the reports, and why
  std::string commandLine;
  std::size_t commandLength = 0, commandLimit = 0;
  std::string program;
  std::vector<std::string> argv;
  bool showWindow = false;
  std::string childDir;
  // Paths of the command that lie where this machine cannot look: not checked.
  std::vector<std::string> notChecked;

  std::string cleanupScript, cleanupText, cleanupWhy;
  std::string cleanupNote;  // what the text shown cannot tell

  std::vector<Effect> effects;
  std::vector<std::string> messages;
  std::vector<std::string> errorLines;  // the launcher's lines on standard error
  bool logHeader = false;
  std::vector<LogEntry> log;
  std::size_t logBeforeChild = 0;

  std::vector<Finding> findings;
  int status = 0;
  std::string statusMeaning;
  bool statusIsChilds = false;  // the status is the child's exit code, known only once it ran
  int exitCode = 0;             // kitcheck's own: 0 no findings, 1 findings, 2 the launch stops
};

// Runs the launcher's sequence for the request with recorded effects and reports it.
// The process-wide state the sequence sets (log path, options, host rules) is restored.
Report Check(const Request& request);

}  // namespace KitCheck
