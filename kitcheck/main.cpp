// kitcheck [--format text|json|gcc|github|sarif] [--severity error|warning|info]
//          [--exclude CODE[,CODE...]] [--platform wx6|win] [--host windows|posix]
//          [--codepage N] LAUNCHER [ARGS...]
// Every decision the launcher would make for one start of a kit, from the launcher's own
// sequence with every effect recorded instead of made.
#include <cstdio>
#include <string>
#include <vector>

#include "env/host_env.h"
#include "kitcheck/options.h"
#include "kitcheck/output.h"
#include "kitcheck/report.h"
#include "launcher_version.h"

namespace {

void Write(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Host::RestrictLibrarySearch();
  const KitCheck::Invocation inv = KitCheck::ParseArguments(std::vector<std::string>(argc > 1 ? argv + 1 : argv + argc, argv + argc));
  switch (inv.action) {
    case KitCheck::Invocation::Action::kHelp:
      Write(KitCheck::kUsage);
      return 0;
    case KitCheck::Invocation::Action::kVersion:
      Write(std::string("kitcheck ") + LAUNCHER_VERSION + "\n");
      return 0;
    case KitCheck::Invocation::Action::kUsageError:
      std::fprintf(stderr, "kitcheck: %s\n%s", inv.problem.c_str(), KitCheck::kUsage);
      return KitCheck::kUsageError;
    case KitCheck::Invocation::Action::kCheck:
      break;
  }
  const KitCheck::Report report = KitCheck::Check(inv.request);
  Write(KitCheck::FormatReport(report, inv.format, {LAUNCHER_VERSION, KITCHECK_DOCS_URL}));
  return report.exitCode;
}
