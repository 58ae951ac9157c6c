// The command-line splitter over any text, and the joining of arguments as its inverse:
// the arguments split from the input, and the input's NUL-separated pieces taken as an
// argument vector, are joined and split again and must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/lrun.h"
#include "process/command_split.h"

namespace {

void RoundTrip(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"child"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  const std::string joined = JoinArguments(static_cast<int>(argv.size()), argv.data());
  std::vector<std::string> back = CommandSplit::Arguments("child " + joined);
  if (back.empty() || back.size() != args.size() + 1) __builtin_trap();
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (back[i + 1] != args[i]) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string program;
  CommandSplit::Program(input, &program);
  const std::vector<std::string> split = CommandSplit::Arguments(input);
  // The joining takes C strings: a NUL would end an argument.
  if (input.find('\0') == std::string::npos) RoundTrip(split);

  std::vector<std::string> pieces(1);
  for (char c : input) {
    if (c == '\0') {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  RoundTrip(pieces);
  return 0;
}
