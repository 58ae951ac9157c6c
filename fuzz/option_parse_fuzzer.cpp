// The option parse over any command text, then the setting overrides cut from what is
// left, as the look-ups of a launch cut them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/option_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  Options::Parsed parsed = Options::Parse(input);
  // Options are only ever cut: the text never grows.
  if (parsed.commandLine.size() > input.size()) __builtin_trap();
  std::string& rest = parsed.commandLine;
  for (const char* key : {"-startdir", "-launchercmd", "-launcherargs", "-javaargs_1"}) {
    const std::size_t before = rest.size();
    const std::string value = Options::Value(rest, key, true);
    if (rest.size() > before || value.size() > before) __builtin_trap();
  }
  return 0;
}
