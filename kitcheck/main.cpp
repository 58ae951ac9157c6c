// kitcheck [--json] [--severity error|warning|info] [--platform wx6|win] [--host windows|posix]
//          LAUNCHER [ARGS...]
// Every decision the launcher would make for one start of a kit, from the launcher's own
// sequence with every effect recorded instead of made.
#include <cstdio>
#include <cstring>
#include <string>

#include "env/host_env.h"
#include "kitcheck/output.h"
#include "kitcheck/report.h"
#include "launcher/lrun.h"
#include "launcher_version.h"

namespace {

const char kUsage[] =
    "usage: kitcheck [--json] [--severity error|warning|info] [--platform wx6|win] [--host windows|posix]\n"
    "                LAUNCHER [ARGS...]\n"
    "Shows every decision the launcher at LAUNCHER would make when started with ARGS, and what it\n"
    "would do, without doing any of it. Exit status: 0 no findings, 1 findings, 2 usage error, or\n"
    "the launch would stop with its own status or its child could not be started.\n"
    "  --json       one JSON document instead of text\n"
    "  --severity   the lowest severity that counts towards exit status 1 (default: info)\n"
    "  --platform   the platform section to read (default: this host's answer)\n"
    "  --host       judge by the Windows or the POSIX launcher's rules (default: this host's)\n";

int Usage(const std::string& problem) {
  std::fprintf(stderr, "kitcheck: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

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
  const int count = static_cast<int>(given.size());
  KitCheck::Request request;
  bool json = false;
  int i = 0;
  for (; i < count; ++i) {
    const std::string a = given[i].text;
    if (a == "--") {
      ++i;
      break;
    }
    if (a.size() < 2 || a.compare(0, 2, "--") != 0) break;
    if (a == "--help") {
      Write(kUsage);
      return 0;
    }
    if (a == "--version") {
      Write(std::string("kitcheck ") + LAUNCHER_VERSION + "\n");
      return 0;
    }
    if (a == "--json") {
      json = true;
    } else if (a == "--platform" || a == "--host" || a == "--severity") {
      if (i + 1 >= count) return Usage(a + " needs a value");
      const std::string v = given[++i].text;
      if (a == "--severity") {
        if (KitCheck::SeverityRank(v) < 0) return Usage("--severity takes error, warning or info, not " + v);
        request.severity = v;
      } else if (a == "--platform") {
        if (v != "wx6" && v != "win") return Usage("--platform takes wx6 or win, not " + v);
        request.platform = v;
      } else if (v == "windows") {
        request.host = HostRules::Os::kWindows;
      } else if (v == "posix") {
        request.host = HostRules::Os::kPosix;
      } else {
        return Usage("--host takes windows or posix, not " + v);
      }
    } else {
      return Usage("unknown option " + a);
    }
  }
  if (i >= count) return Usage("LAUNCHER is missing");
  if (!given[i].exact) {
    return Usage("LAUNCHER " + given[i].text +
                 " holds characters that the system's code page lacks: name it by its short name");
  }
  request.launcher = given[i++].text;
  if (request.launcher.empty()) return Usage("LAUNCHER is empty");
  for (; i < count; ++i) {
    request.args.push_back(given[i].text);
    request.argsExact.push_back(given[i].exact);
  }

  const KitCheck::Report report = KitCheck::Check(request);
  Write(json ? KitCheck::JsonReport(report) : KitCheck::TextReport(report));
  return report.exitCode;
}
