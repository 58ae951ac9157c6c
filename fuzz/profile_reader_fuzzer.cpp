// The profile reader's rules over any file and query. Input: a first line
// "SIZE|SECTION|KEY" (no "|KEY": the section's key names are asked for), then the file's
// bytes. The answer goes into a buffer of exactly SIZE characters, so that a write past
// it is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "config/ini_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t eol = input.find('\n');
  if (eol == std::string::npos) return -1;
  const std::string query = input.substr(0, eol);
  const std::size_t bar = query.find('|');
  if (bar == std::string::npos) return -1;
  const std::size_t bufferSize = std::strtoul(query.substr(0, bar).c_str(), nullptr, 10) % 8193;
  std::string section = query.substr(bar + 1), key;
  const std::size_t keyBar = section.find('|');
  const bool list = keyBar == std::string::npos;
  if (!list) {
    key = section.substr(keyBar + 1);
    section.erase(keyBar);
  }

  const Ini::Document doc = Ini::Parse(input.substr(eol + 1));
  std::unique_ptr<char[]> buffer(new char[bufferSize ? bufferSize : 1]);
  const std::size_t count =
      Ini::GetString(doc, section, list ? nullptr : &key, bufferSize ? buffer.get() : nullptr, bufferSize);
  // The answer and its closing NUL lie within the buffer.
  if (bufferSize == 0 ? count != 0 : (count >= bufferSize || buffer[count] != '\0')) __builtin_trap();
  return 0;
}
