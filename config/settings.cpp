// Setting look-up: a command-line override first, else the properties file with its
// placeholders replaced by the property list.
#include <string>

#include "config/data_control.h"
#include "config/log_scopes.h"
#include "log/logger.h"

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
    if (joined.size() + member.size() + 1 > kExpansionLimit) {
      RecordOverflow(LogScope::kJoinOverflow, prefix + std::to_string(n));
      return std::string();
    }
    joined += member + " ";
  }
  return joined;
}

std::string DataControl::ExpandProperties(std::string text) {
  Expansion expanded = ExpandPlaceholders(std::move(text), properties);
  if (expanded.overflow.empty()) return std::move(expanded.text);
  RecordOverflow(LogScope::kExpandOverflow, expanded.overflow);
  return std::string();
}

void DataControl::RecordOverflow(const std::string& scope, const std::string& name) {
  // The first one stops the launch; later look-ups of the same run add nothing to say.
  if (!expansionOverflow.empty()) return;
  expansionOverflow = name;
  Logger::Error(scope, ExpansionLimitText(name));
}
