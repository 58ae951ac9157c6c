// The options object of one launch: the option parse, the property list of the
// properties file and the setting look-ups with command-line overrides.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "config/expansion.h"
#include "config/ini_reader.h"
#include "config/option_parse.h"
#include "env/host_env.h"

// Set by "-nomessage": no message box is shown.
extern bool NoMessage;

// The value of a key from section S, falling back to section "default": the value, a
// single blank for a key present with an empty value, empty when set nowhere.
std::string ReadProfileValue(std::string section, std::string key, std::string file);
// Whether the key is one of the section's key names, compared exactly.
bool ProfileKeyExists(std::string section, std::string key, std::string file);
// Whether the file starts with a UTF-8 byte-order mark (Ini::HasUtf8Bom), which Windows'
// profile reader takes as part of the first line; false when it cannot be read.
bool FileHasUtf8Bom(const std::string& file);
// The text of the warning of such a file.
std::string ByteOrderMarkText(const std::string& file);
// The keys ("[section] key") of a properties file whose name or value holds characters
// that toAnsi cannot convert exactly (Host::ToAnsi: the ANSI code page). Checked for files
// saved as UTF-16, whose text the profile reader converts to that code page.
std::vector<std::string> KeysOutsideTheCodePage(const Ini::Document& doc,
                                                const std::function<Host::AnsiText(const std::string&)>& toAnsi);
std::string CodePageLossText(const std::string& file, const std::string& key);
// How much of a UTF-16 properties file is checked so.
constexpr std::size_t kUtf16ReadLimit = 1 << 20;

// The "-applogloc" path made absolute against the directory the launcher was started in,
// `full` being the system's answer for it (empty when it has none: Windows answers none
// past MAX_PATH). Without an answer a fully qualified path stays as given; a relative one
// cannot be kept, since the run changes directory and its later entries would go to
// another file: empty then, and *unresolved set.
std::string AbsoluteLogPath(const std::string& given, const std::string& full, bool windowsRules,
                            bool* unresolved);
// Why: under the Windows rules the full path passes the system's length; under the POSIX
// rules, where a full path has no such bound, the current folder cannot be told, almost
// always because it was removed while the caller stood in it.
std::string LogPathUnresolvedText(const std::string& given, bool windowsRules);

class DataControl;

// Told what the option parse and the setting look-ups find, as they find it. Nothing
// watches the launcher's own run; kitcheck watches a run to show and judge its decisions.
class ConfigWatcher : public Options::Watcher {
 public:
  // The parse is done.
  virtual void Parsed(const DataControl& options) = 0;
  // A setting look-up and its answer; `overridden`: the answer is the command line's.
  virtual void SettingRead(const DataControl& options, const std::string& section, const std::string& key,
                           const std::string& value, bool overridden) = 0;
};
// Puts a watcher in place; null for none. Returns the one in place before.
ConfigWatcher* WatchConfig(ConfigWatcher* watcher);

class DataControl {
 public:
  // Parses the joined command string at once.
  explicit DataControl(std::string commandString);
  virtual ~DataControl() = default;

  int FindOption(std::string option, bool remove);
  std::string GetOptionValue(std::string option, bool remove);

  std::string GetCommandLine() const { return commandLine; }
  std::string GetDataLocation() const { return dataLocation; }
  std::string GetTempLocation() const { return tempLocation; }
  std::string GetCleanDir() const { return cleanDir; }
  std::string GetJavaOptions() const { return javaOptions; }
  std::string GetProgramName() const { return programName; }
  bool IsConsole() const { return console; }
  bool IsCleanup() const { return cleanup; }
  // The "-applogloc" value, when it is relative and has no full path (AbsoluteLogPath).
  const std::string& UnresolvedLogPath() const { return unresolvedLogPath; }

  // Builds the property list from the file; true once it is built (memory that runs out
  // on the way ends the launch itself, through the launcher's operator new).
  // Warns of a file, or master file, that starts with a UTF-8 byte-order mark.
  bool GetProperties(std::string file);
  void ClearProperties();
  const std::vector<PropertyEntry>& Properties() const { return properties; }

  std::string GetSetting(std::string section, std::string key, std::string file);
  std::string GetNumberedSetting(std::string section, std::string prefix, int index, std::string file);
  // The members of a series joined, each followed by a blank. Stops, as an expansion
  // that passes its limit does, when the joined text would pass kExpansionLimit.
  std::string JoinNumberedSettings(std::string section, std::string prefix, std::string file);
  // The text with its placeholders replaced (ExpandPlaceholders). When the result would
  // pass kExpansionLimit: logs an ERROR naming the entry, records it and returns empty.
  std::string ExpandProperties(std::string text);
  // What first made an expansion or a series pass the limit (an entry's name, or the key
  // of a series member); empty while every one has stayed within it.
  const std::string& ExpansionOverflow() const { return expansionOverflow; }

  bool autorun = false;

 private:
  void AppendProperty(const std::string& name, const std::string& value);
  void RecordOverflow(const std::string& scope, const std::string& name);
  // Tells the watcher in place, if any, of a setting look-up.
  void TellSettingRead(const std::string& section, const std::string& key, const std::string& value,
                       bool overridden) const;

  std::string commandLine;
  std::vector<PropertyEntry> properties;
  bool console = true;
  bool cleanup = true;
  std::string tempLocation;
  std::string dataLocation;
  std::string cleanDir;
  std::string javaOptions;
  std::string programName;
  std::string expansionOverflow;
  std::string unresolvedLogPath;
};
