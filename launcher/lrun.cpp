#include "launcher/lrun.h"

#include "env/env_calls.h"

std::string JoinArguments(int argc, const char* const* argv) {
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    joined += QuoteArgument(argv[i] ? argv[i] : "");
    joined += ' ';
  }
  return joined;
}

std::string QuoteArgument(const std::string& arg, const Mbcs::LeadTable& t) {
  // Line ends, vertical tabs and form feeds too: cutting an option trims them from both
  // ends of the command text, which would change a first or last argument.
  if (!arg.empty() && arg.find_first_of(" \t\"\r\n\v\f") == std::string::npos) return arg;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (std::size_t i = 0; i < arg.size();) {
    const char c = arg[i];
    if (c == '\\') {
      ++backslashes;
      ++i;
      continue;
    }
    // Before a double quote, 2n+1 backslashes are read as n and a literal quote; before
    // the closing quote, 2n are read as n.
    if (c == '"') {
      quoted.append(2 * backslashes + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    // A double-byte character goes whole: its trail byte is no backslash.
    const std::size_t width = (Mbcs::IsLead(t, c) && i + 1 < arg.size()) ? 2 : 1;
    quoted.append(arg, i, width);
    i += width;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + '"';
}

LRun::LRun(std::string commandLine_, int launcherMode_, int logDetails_)
    : launchHome(EnvCalls::GetModuleDir()),
      commandLine(std::move(commandLine_)),
      launcherMode(launcherMode_),
      logDetails(logDetails_) {}
