#include "config/profile_reader.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "config/ini_reader.h"

namespace ProfileReader {

namespace {
// The file's bytes; empty when it is missing, not a regular file or unreadable. A bare
// name would be looked for in the Windows folder, which this host does not have.
std::string Load(const std::string& file) {
  if (file.find('/') == std::string::npos && file.find('\\') == std::string::npos) return std::string();
  struct stat st;
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}
}  // namespace

std::size_t GetString(const std::string& section, const std::string* key, char* buffer, std::size_t size,
                      const std::string& file) {
  return Ini::GetString(Ini::Parse(Load(file)), section, key, buffer, size);
}

}  // namespace ProfileReader
