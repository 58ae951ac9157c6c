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
#include "launcher/lrun.h"
#include "launcher_version.h"

namespace {

void Write(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Host::RestrictLibrarySearch();
  // The system's own text of the arguments, as the launcher reads its own: the C
  // runtime's vector has been through the code page with look-alikes for what it lacks.
  const LauncherArguments given = ProcessArguments(argc, argv);
  std::vector<std::string> texts;
  for (const auto& a : given) texts.push_back(a.text);
  KitCheck::Invocation inv = KitCheck::ParseArguments(texts);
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
  // LAUNCHER and ARGS are the last arguments: whether each came through the code page.
  const std::size_t first = given.size() - inv.request.args.size() - 1;
  if (!given[first].exact) {
    std::fprintf(stderr, "kitcheck: LAUNCHER %s holds characters that the system's code page lacks: name it by its short name\n%s",
                 given[first].text.c_str(), KitCheck::kUsage);
    return KitCheck::kUsageError;
  }
  for (std::size_t i = first + 1; i < given.size(); ++i) inv.request.argsExact.push_back(given[i].exact);
  const KitCheck::Report report = KitCheck::Check(inv.request);
  Write(KitCheck::FormatReport(report, inv.format, {LAUNCHER_VERSION, KITCHECK_DOCS_URL}));
  return report.exitCode;
}
