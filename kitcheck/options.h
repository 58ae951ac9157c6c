// kitcheck's own command line: its options, what it is asked to do, and the words of a
// usage error. Portable: main hands over the arguments as UTF-8 text on every host.
#pragma once

#include <string>
#include <vector>

#include "kitcheck/report.h"

namespace KitCheck {

enum class Format { kText, kJson, kGcc, kGithub, kSarif };

// kitcheck's exit statuses of its own, beside 0, 1 and 2 (Report::exitCode).
constexpr int kUsageError = 4;

struct Invocation {
  enum class Action { kCheck, kHelp, kVersion, kUsageError } action = Action::kCheck;
  std::string problem;  // what is wrong, for a usage error
  Format format = Format::kText;
  Request request;
};

// Reads kitcheck's arguments (without the program's own name). Options come before
// LAUNCHER, each as "--name value" or "--name=value"; "--" ends them; -h and -V are --help
// and --version.
Invocation ParseArguments(const std::vector<std::string>& args);

// The usage text --help prints, and a usage error below its problem.
extern const char kUsage[];

}  // namespace KitCheck
