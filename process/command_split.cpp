/*
 * Parses a command line in two separate ways: one takes just the leading program token, the other
 * scans the whole line once into arguments. The scan holds back each run of backslashes until the
 * following character shows whether the run stands before a quote. An unclosed leading quote fails
 * the first; the second takes the text up to the end.
 */
#include "process/command_split.h"

namespace CommandSplit {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

bool Program(const std::string& commandLine, std::string* program) {
  program->clear();
  if (commandLine.empty() || IsBlank(commandLine[0])) return false;
  if (commandLine[0] == '"') {
    std::size_t close = commandLine.find('"', 1);
    if (close == std::string::npos) return false;
    *program = commandLine.substr(1, close - 1);
  } else {
    std::size_t end = 0;
    while (end < commandLine.size() && !IsBlank(commandLine[end])) ++end;
    *program = commandLine.substr(0, end);
  }
  return !program->empty();
}

std::vector<std::string> Arguments(const std::string& commandLine) {
  std::vector<std::string> args;
  std::string current;
  bool started = false;  // an argument is open (a quote alone opens an empty one)
  bool quoted = false;
  std::size_t backslashes = 0;
  const std::size_t n = commandLine.size();
  for (std::size_t i = 0; i < n; ++i) {
    char c = commandLine[i];
    if (c == '\\') {
      ++backslashes;
      started = true;
      continue;
    }
    if (c == '"') {
      current.append(backslashes / 2, '\\');
      started = true;
      if (backslashes % 2 == 1) {
        current += '"';
      } else if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
        current += '"';  // "" inside quotes: one double quote, still quoted
        ++i;
      } else {
        quoted = !quoted;
      }
      backslashes = 0;
      continue;
    }
    // These precede no quote, so all are kept, and before the blank check, which may push the
    // argument.
    current.append(backslashes, '\\');
    backslashes = 0;
    if (IsBlank(c) && !quoted) {
      if (started) args.push_back(current);
      current.clear();
      started = false;
      continue;
    }
    current += c;
    started = true;
  }
  current.append(backslashes, '\\');
  if (started) args.push_back(current);
  return args;
}

}  // namespace CommandSplit
