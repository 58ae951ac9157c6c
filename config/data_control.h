// The options object of one launch: the option parse, the property list of the
// properties file and the setting look-ups with command-line overrides.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Set by "-nomessage": no message box is shown.
extern bool NoMessage;

// The value of a key from section S, falling back to section "default": the value, a
// single blank for a key present with an empty value, empty when set nowhere.
std::string ReadProfileValue(std::string section, std::string key, std::string file);
// Whether the key is one of the section's key names, compared exactly.
bool ProfileKeyExists(std::string section, std::string key, std::string file);

struct PropertyEntry {
  std::string name;
  std::string value;
};

class DataControl;

// Told what the option parse and the setting look-ups find, as they find it. Nothing
// watches the launcher's own run; kitcheck watches a run to show and judge its decisions.
class ConfigWatcher {
 public:
  virtual ~ConfigWatcher() = default;
  // An option found at `at` in `text`, the command text as it stood before the search;
  // `cut`: it was cut out.
  virtual void OptionFound(const std::string& option, std::size_t at, bool cut, const std::string& text) = 0;
  // The value read after an option that was found (empty when none follows).
  virtual void OptionValue(const std::string& option, const std::string& value) = 0;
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

  // Builds the property list from the file; false only when an entry cannot be had.
  bool GetProperties(std::string file);
  void ClearProperties();
  const std::vector<PropertyEntry>& Properties() const { return properties; }

  std::string GetSetting(std::string section, std::string key, std::string file);
  std::string GetNumberedSetting(std::string section, std::string prefix, int index, std::string file);
  std::string JoinNumberedSettings(std::string section, std::string prefix, std::string file);
  std::string ExpandProperties(std::string text) const;

  bool autorun = false;

 private:
  // FindOption's search and cut; *shift tells how many characters before the option went
  // with the trim, so that the value is read where it now stands.
  int FindAndCut(const std::string& option, bool remove, std::size_t* shift);
  bool AppendProperty(const std::string& name, const std::string& value);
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
};
