// The properties file: the profile look-up with its fall-back to section "default", and
// the property list of section "properties" with its master file.
#include <algorithm>
#include <memory>
#include <vector>

#include "config/data_control.h"
#include "config/ini_reader.h"
#include "config/log_scopes.h"
#include "env/env_calls.h"
#include "env/host_rules.h"
#include "env/mbcs.h"
#include "env/system.h"
#include "log/logger.h"

namespace {

const std::size_t kValueBuffer = 4096;
const std::size_t kKeyListBuffer = 4096;
const std::size_t kPropertyListBuffer = 260;

// The value of key in section, "" when it has none; the reader's count in *count.
std::string ReadValue(const std::string& section, const std::string& key, const std::string& file,
                      std::size_t* count) {
  // Read into as it is, never filled first: only the count the reader gives is used.
  std::unique_ptr<char[]> buffer(new char[kValueBuffer]);
  *count = Reads().ReadProfile(section, &key, buffer.get(), kValueBuffer, file);
  if (*count == kValueBuffer - 1) {
    // A full buffer: asked once more with room to tell whether the value was cut.
    std::unique_ptr<char[]> more(new char[2 * kValueBuffer]);
    if (Reads().ReadProfile(section, &key, more.get(), 2 * kValueBuffer, file) > *count) {
      Logger::Warning(LogScope::kProfileValueCut,
                      "[" + section + "] " + key + " holds more than " + std::to_string(kValueBuffer - 1) +
                          " characters: only the first " + std::to_string(kValueBuffer - 1) + " are used");
    }
  }
  return std::string(buffer.get(), std::min(*count, kValueBuffer));
}

// The key names of a section that the reader delivered whole into a list of `size`
// characters: a name counts only when its terminating NUL lies within the returned count.
// An empty name (a line "=value") names nothing and is passed over.
std::vector<std::string> ReadKeyNames(const std::string& section, const std::string& file, std::size_t size) {
  std::unique_ptr<char[]> buffer(new char[size]);
  std::size_t count = Reads().ReadProfile(section, nullptr, buffer.get(), size, file);
  count = std::min(count, size);
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (pos < count) {
    std::size_t end = pos;
    while (end < count && buffer[end] != '\0') ++end;
    if (end >= count) break;  // cut by the end of the list
    if (end > pos) names.emplace_back(buffer.get() + pos, end - pos);
    pos = end + 1;
  }
  return names;
}

// The folder of a file: its full path up to and including the last separator.
std::string FolderWithSeparator(const std::string& file) {
  // Without an exact full path, the path as it came: never one read as another folder.
  const Host::AnsiText answer = Reads().FullPath(file);
  const std::string full = answer.exact ? answer.text : file;
  std::size_t cut = Mbcs::FindLast(full, HostRules::Sep());
  return cut == std::string::npos ? std::string() : full.substr(0, cut + 1);
}

void WarnOfByteOrderMark(const std::string& file) {
  if (FileHasUtf8Bom(file)) Logger::Warning(LogScope::kByteOrderMark, ByteOrderMarkText(file));
}

// A file saved as UTF-16 may hold characters the ANSI code page lacks; the profile reader
// gives them to the launcher as "?".
void WarnOfCharactersOutsideTheCodePage(const std::string& file) {
  const std::string mark = Reads().FileStart(file, 2);
  if (mark != "\xFF\xFE" && mark != "\xFE\xFF") return;
  const Ini::Document doc = Ini::Parse(Reads().FileStart(file, kUtf16ReadLimit));
  for (const std::string& where : KeysOutsideTheCodePage(doc, Host::ToAnsi)) {
    Logger::Warning(LogScope::kPropertiesCodePage, CodePageLossText(file, where));
  }
}

}  // namespace

std::vector<std::string> KeysOutsideTheCodePage(const Ini::Document& doc,
                                                const std::function<Host::AnsiText(const std::string&)>& toAnsi) {
  auto lost = [&toAnsi](const std::string& text) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
    return !ascii && !toAnsi(text).exact;
  };
  std::vector<std::string> found;
  for (const Ini::Section& section : doc) {
    for (const Ini::Key& key : section.keys) {
      if (lost(key.name) || lost(key.value)) found.push_back("[" + section.name + "] " + key.name);
    }
  }
  return found;
}

std::string CodePageLossText(const std::string& file, const std::string& key) {
  return key + " in " + file +
         " holds characters that the system's code page lacks: the launcher reads each of them as \"?\"";
}

std::string ByteOrderMarkText(const std::string& file) {
  return file + " starts with a UTF-8 byte-order mark, which Windows reads as part of its first line";
}

bool FileHasUtf8Bom(const std::string& file) { return Ini::HasUtf8Bom(Reads().FileStart(file, 3)); }

std::string ReadProfileValue(std::string section, std::string key, std::string file) {
  std::size_t count = 0;
  std::string value = ReadValue(section, key, file, &count);
  if (count != 0) return value;
  if (ProfileKeyExists(section, key, file)) return " ";
  value = ReadValue("default", key, file, &count);
  if (count != 0) return value;
  if (ProfileKeyExists("default", key, file)) return " ";
  return std::string();
}

bool ProfileKeyExists(std::string section, std::string key, std::string file) {
  for (const std::string& name : ReadKeyNames(section, file, kKeyListBuffer)) {
    if (name == key) return true;
  }
  return false;
}

// Memory that runs out here ends the launch with the status and message of a property
// list that cannot be built (the launcher's operator new), before this returns.
void DataControl::AppendProperty(const std::string& name, const std::string& value) {
  properties.push_back(PropertyEntry{name, value});
}

bool DataControl::GetProperties(std::string file) {
  const std::string folder = FolderWithSeparator(file);
  WarnOfByteOrderMark(file);
  WarnOfCharactersOutsideTheCodePage(file);
  std::string master;
  for (const std::string& name : ReadKeyNames("properties", file, kPropertyListBuffer)) {
    if (name == "MASTERPROP") {
      master = EnvCalls::ToHostSeparators(ReadProfileValue("properties", name, file));
    } else {
      AppendProperty(name, ReadProfileValue("properties", name, file));
    }
  }
  if (master.empty()) return true;
  Logger::Info(LogScope::kMasterProperty, master);

  // As written first (the reader resolves a bare name its own way), then beside the file.
  std::vector<std::string> names = ReadKeyNames("properties", master, kPropertyListBuffer);
  if (names.empty()) {
    const Host::AnsiText beside = Reads().FullPath(folder + master);
    master = beside.text.empty() || !beside.exact ? folder + master : beside.text;
    names = ReadKeyNames("properties", master, kPropertyListBuffer);
  }
  // A bare name found by the reader in its own folder is not the file of that name here.
  if (master.find_first_of("/\\") != std::string::npos) WarnOfByteOrderMark(master);
  for (const std::string& name : names) {
    bool known = false;
    for (const PropertyEntry& entry : properties) known = known || entry.name == name;
    if (!known) AppendProperty(name, ReadProfileValue("properties", name, master));
  }
  // The folder the launcher was started in, without a form in the code page, is noted:
  // the run stops.
  const Host::AnsiText here = Reads().CurrentDir();
  if (!here.exact) EnvCalls::NoteUnconvertedFolder("the current folder (WORKINGDIR)", here.text);
  AppendProperty("WORKINGDIR", here.text);
  AppendProperty("LAUNCHERDIR", EnvCalls::GetModuleDir());
  return true;
}

void DataControl::ClearProperties() {
  properties.clear();
  properties.shrink_to_fit();
}
