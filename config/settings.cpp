// Setting look-up: a command-line override first, else the properties file with its
// placeholders replaced by the property list.
#include <string>

#include "config/data_control.h"
#include "env/mbcs.h"

std::string DataControl::GetSetting(std::string section, std::string key, std::string file) {
  std::string overridden = GetOptionValue("-" + key, true);
  const bool isOverride = !overridden.empty();
  std::string value = isOverride ? overridden : ExpandProperties(ReadProfileValue(section, key, file));
  TellSettingRead(section, key, value, isOverride);
  return value;
}

std::string DataControl::GetNumberedSetting(std::string section, std::string prefix, int index,
                                            std::string file) {
  return GetSetting(section, prefix + std::to_string(index), file);
}

std::string DataControl::JoinNumberedSettings(std::string section, std::string prefix, std::string file) {
  std::string joined;
  for (int n = 1;; ++n) {
    std::string member = GetNumberedSetting(section, prefix, n, file);
    if (member.empty()) break;
    joined += member + " ";
  }
  return joined;
}

std::string DataControl::ExpandProperties(std::string text) const {
  for (const PropertyEntry& entry : properties) {
    text = Mbcs::ReplaceAll(std::move(text), "<" + entry.name + ">", entry.value);
  }
  return text;
}
