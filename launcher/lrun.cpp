/*
 * Carries the launcher's arguments from the system's form into the one command text that an LRun
 * is built with. ProcessArguments yields the list with a mark for each inexact conversion,
 * JoinArguments quotes and joins it, and FindArgumentLoss parses the joined text to learn whether
 * a lost character reaches the child or the clean-up folder. MakeUninstallFolder separately makes
 * a new, randomly named folder for an uninstall run.
 */
#include "launcher/lrun.h"

#include "config/option_parse.h"
#include "env/env_calls.h"
#include "env/host_rules.h"
#include "env/random_source.h"
#include "process/command_split.h"

// Skips argv[0] and ends every argument with a blank: {"setup", "a b", "x"} gives "a b" x and a
// closing blank. A null entry becomes an empty quoted argument, so the count is kept.
std::string JoinArguments(int argc, const char* const* argv) {
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    joined += QuoteArgument(argv[i] ? argv[i] : "");
    joined += ' ';
  }
  return joined;
}

LauncherArguments ArgumentsFromCommandLine(const std::string& commandLine,
                                           const std::function<Host::AnsiText(const std::string&)>& toAnsi) {
  std::size_t end = 0;
  // The program name ends at the next quote, with no backslash escapes, or at the first blank or
  // tab when unquoted. An unclosed quote takes the whole text and leaves no arguments.
  if (!commandLine.empty() && commandLine[0] == '"') {
    const std::size_t close = commandLine.find('"', 1);
    end = close == std::string::npos ? commandLine.size() : close + 1;
  } else {
    while (end < commandLine.size() && commandLine[end] != ' ' && commandLine[end] != '\t') ++end;
  }
  LauncherArguments args;
  // UTF-8 has no byte of a blank, tab, quote or backslash inside a longer character.
  for (const std::string& arg : CommandSplit::Arguments(commandLine.substr(end))) args.push_back(toAnsi(arg));
  return args;
}

LauncherArguments ProcessArguments(int argc, const char* const* argv) {
  std::string line;
  // Where the system gives a wide command line, each argument is converted singly and keeps its
  // own exact flag; otherwise argv is taken as exact.
  if (Host::WideCommandLine(&line)) return ArgumentsFromCommandLine(line, Host::ToAnsi);
  LauncherArguments args;
  for (int i = 1; i < argc; ++i) args.push_back(Host::AnsiText{argv[i] ? argv[i] : "", true});
  return args;
}

std::string JoinArguments(const LauncherArguments& args) {
  std::string joined;
  for (const Host::AnsiText& arg : args) {
    joined += QuoteArgument(arg.text);
    joined += ' ';
  }
  return joined;
}

// Changes each '?' of the inexact arguments to 0x01 and parses both versions; a parsed field that
// differs is one the loss may have reached. An inexact "L?dz" meant for the child alters
// commandLine and sets loss.child, while a '?' in an exact argument is left alone.
ArgumentLoss FindArgumentLoss(const LauncherArguments& args) {
  LauncherArguments probe = args;
  bool anyInexact = false;
  for (Host::AnsiText& arg : probe) {
    if (arg.exact) continue;
    anyInexact = true;
    // '?' is never the second byte of a double-byte character, nor is 0x01.
    for (char& c : arg.text) {
      if (c == '?') c = '\x01';
    }
  }
  ArgumentLoss loss;
  if (!anyInexact) return loss;
  const Options::Parsed given = Options::Parse(JoinArguments(args));
  const Options::Parsed marked = Options::Parse(JoinArguments(probe));
  loss.child = given.commandLine != marked.commandLine;
  loss.cleanDir = given.cleanDir != marked.cleanDir;
  return loss;
}

std::string ArgumentLossText() {
  return "An argument for the child holds characters that the system's code page lacks; it would reach the "
         "child changed, so nothing is started";
}

std::string CleanDirLossText(const std::string& cleanDir) {
  return "The clean-up folder " + cleanDir +
         " holds characters that the system's code page lacks and may name another folder; no clean-up "
         "script is written";
}

std::string MakeUninstallFolder(const std::string& parent, const std::string& application,
                                const std::function<bool(std::uint64_t*)>& draw,
                                const std::function<int(const std::string&)>& create, int* error) {
  *error = Host::kFolderBadPath;
  if (parent.empty()) return std::string();
  std::string base = parent;
  if (base.back() != HostRules::Sep()) base += HostRules::Sep();
  base += application + "_uninstall_";
  // Only a name already taken earns another draw; a failed draw or any other error ends the loop.
  // The result is a path that create reported as newly made, or an empty string with the reason in
  // *error.
  for (int attempt = 0; attempt < kUninstallFolderTries; ++attempt) {
    std::uint64_t bits = 0;
    if (!draw(&bits)) {
      *error = Host::kFolderBadPath;
      break;
    }
    const std::string path = base + Host::Hex64(bits);
    *error = create(path);
    if (*error == Host::kFolderCreated) return path;
    if (*error != Host::kFolderAlreadyExists && *error != Host::kFolderFileExists) break;
  }
  return std::string();
}

std::string UninstallFolderText(const std::string& parent, int error) {
  return "No new folder for the uninstall run could be made under " + parent + " (code " + std::to_string(error) +
         "); nothing is started";
}

// Backslashes are counted and held back until the next character shows whether they must be
// doubled. An empty argument is quoted too, or it would vanish from the joined text.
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
      // For a\"b the count is 1, so three backslashes are written and the quote follows as an
      // ordinary character.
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

// Expects the text JoinArguments makes. launchHome is read here, so the module path must be
// recorded beforehand; argumentLoss is assigned by the caller between construction and start().
LRun::LRun(std::string commandLine_, int launcherMode_, int logDetails_)
    : launchHome(EnvCalls::GetModuleDir()),
      commandLine(std::move(commandLine_)),
      launcherMode(launcherMode_),
      logDetails(logDetails_) {}
