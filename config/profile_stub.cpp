// Temporary profile look-up, standing in until the properties reader arrives: the value
// of a key from the platform section, then from "default"; " " for a key present with
// an empty value, empty when set nowhere.
#include <cctype>
#include <fstream>
#include <utility>
#include <vector>

#include "config/data_control.h"

namespace {

std::string Trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The key=value pairs of a section, in file order.
std::vector<std::pair<std::string, std::string>> Section(const std::string& file, const std::string& name) {
  std::vector<std::pair<std::string, std::string>> out;
  std::ifstream in(file);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    std::string t = Trimmed(line);
    if (!t.empty() && t[0] == '[') {
      std::size_t close = t.find(']');
      inside = close != std::string::npos && SameText(Trimmed(t.substr(1, close - 1)), name);
      continue;
    }
    std::size_t eq = t.find('=');
    if (!inside || t.empty() || t[0] == ';' || eq == std::string::npos) continue;
    out.emplace_back(Trimmed(t.substr(0, eq)), Trimmed(t.substr(eq + 1)));
  }
  return out;
}

// 0 absent, 1 present and empty, 2 with a value.
int Lookup(const std::string& section, const std::string& key, const std::string& file, std::string* value) {
  int found = 0;
  for (const auto& kv : Section(file, section)) {
    if (SameText(kv.first, key) && !kv.second.empty()) {
      *value = kv.second;
      return 2;
    }
    if (kv.first == key) found = 1;
  }
  return found;
}

}  // namespace

std::string ReadProfileValue(std::string section, std::string key, std::string file) {
  std::string value;
  for (const std::string& s : {section, std::string("default")}) {
    int found = Lookup(s, key, file, &value);
    if (found == 2) return value;
    if (found == 1) return " ";
  }
  return std::string();
}
