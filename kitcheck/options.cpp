/*
 * Turns the argument texts into an Invocation: either an action that ends the run at once (help,
 * version, usage error) or a filled request to check a launcher. ParseArguments walks the texts
 * once from the left, and the small helpers above it validate one option value each and write it
 * straight into the Invocation. The first problem found ends the walk and goes back as a usage
 * error with its text, so nothing here prints or exits; main does that.
 */
#include "kitcheck/options.h"

#include <algorithm>

#include "env/mbcs.h"
#include "kitcheck/codes.h"

namespace KitCheck {

const char kUsage[] =
    "usage: kitcheck [--format text|json|gcc|github|sarif] [--json] [--severity error|warning|info]\n"
    "                [--exclude CODE[,CODE...]] [--platform wx6|win] [--host windows|posix]\n"
    "                [--codepage N] LAUNCHER [ARGS...]\n"
    "       kitcheck --help | -h | --version | -V\n"
    "Shows every decision the launcher at LAUNCHER would make when started with ARGS, and what it\n"
    "would do, without doing any of it. Exit status: 0 no findings, 1 findings, 2 the launch would\n"
    "stop with its own status or its child could not be started, 4 a usage error.\n"
    "  --format     text (the default), json (as --json), gcc (file:line:column: severity: message\n"
    "               [code]), github (workflow commands), sarif (SARIF 2.1.0)\n"
    "  --severity   the lowest severity that counts towards exit status 1 (default: info)\n"
    "  --exclude    findings of these codes are neither shown nor counted\n"
    "  --platform   the platform section to read (default: this host's answer)\n"
    "  --host       judge by the Windows or the POSIX launcher's rules (default: this host's)\n"
    "  --codepage   the ANSI code page of the Windows machine judged for (default: this machine's\n"
    "               own on Windows, else 1252): 874, 932, 936, 949, 950, 1250 to 1258 or 65001\n"
    "Options take their value as --option value or --option=value.\n";

namespace {

// Starts from a fresh Invocation, so whatever earlier options had set is dropped, including a list
// or number that a helper had half written before it failed.
Invocation Error(const std::string& problem) {
  Invocation inv;
  inv.action = Invocation::Action::kUsageError;
  inv.problem = problem;
  return inv;
}

bool FormatNamed(const std::string& v, KitCheck::Format* format) {
  static const struct {
    const char* name;
    KitCheck::Format format;
  } kFormats[] = {{"text", KitCheck::Format::kText},
                  {"json", KitCheck::Format::kJson},
                  {"gcc", KitCheck::Format::kGcc},
                  {"github", KitCheck::Format::kGithub},
                  {"sarif", KitCheck::Format::kSarif}};
  for (const auto& f : kFormats) {
    if (v == f.name) {
      *format = f.format;
      return true;
    }
  }
  return false;
}

// A code page number as written: digits only, of an ANSI code page the tables know.
bool CodePage(const std::string& v, int* codePage) {
  // At most five digits, so the value cannot exceed 99999 and std::stoi can neither throw nor
  // overflow. Leading zeros pass: 01252 is read as 1252.
  if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos) return false;
  Mbcs::LeadTable table{};
  *codePage = std::stoi(v);
  return Mbcs::AnsiCodePageLeads(*codePage, &table);
}

// Adds the codes of a comma-separated list; false with *problem when one is not a code.
bool Exclude(const std::string& v, std::vector<std::string>* codes, std::string* problem) {
  // For "A,B" the first round takes "A" and moves pos to 2; the second finds no comma, takes "B"
  // and returns. A trailing or doubled comma gives an empty code, which has a message of its own.
  std::size_t pos = 0;
  for (;;) {
    const std::size_t comma = v.find(',', pos);
    const std::string code = v.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    if (!IsCode(code)) {
      *problem = code.empty() ? "--exclude takes codes separated by commas, not \"" + v + "\""
                              : "--exclude: no finding has the code " + code;
      return false;
    }
    // A code given twice, in one list or over several --exclude options, is kept once.
    if (std::find(codes->begin(), codes->end(), code) == codes->end()) codes->push_back(code);
    if (comma == std::string::npos) return true;
    pos = comma + 1;
  }
}

}  // namespace

Invocation ParseArguments(const std::vector<std::string>& args) {
  Invocation inv;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      ++i;
      break;
    }
    // The first text that is not an option ends the options and is the launcher; a lone "-" counts
    // as such. Everything after it belongs to the launcher, even if it looks like an option of
    // kitcheck.
    if (a.size() < 2 || a[0] != '-') break;
    if (a == "-h" || a == "--help") {
      inv.action = Invocation::Action::kHelp;
      return inv;
    }
    if (a == "-V" || a == "--version") {
      inv.action = Invocation::Action::kVersion;
      return inv;
    }
    const std::size_t eq = a.find('=');
    const std::string name = a.substr(0, eq);
    // Only long options can carry a value after "=". For "-x=1" this is false, so the message for
    // an unknown option shows the whole text instead of the part before "=".
    const bool joined = eq != std::string::npos && a.compare(0, 2, "--") == 0;
    if (name == "--json") {
      if (joined) return Error("--json takes no value");
      inv.format = Format::kJson;
      continue;
    }
    // The bare spellings have returned above, so only forms such as --help=x get here.
    if (joined && (name == "--help" || name == "--version")) return Error(name + " takes no value");
    if (name != "--format" && name != "--severity" && name != "--exclude" && name != "--platform" &&
        name != "--host" && name != "--codepage") {
      return Error("unknown option " + (joined ? name : a));
    }
    std::string v;
    if (joined) {
      // Splits at the first "=" only; later ones stay in the value. "--format=" gives an empty
      // value, which the check of that option then refuses.
      v = a.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      // Takes the next text whatever it looks like: in "--format --json" the second is the value,
      // and is refused as a format.
      v = args[++i];
    } else {
      return Error(name + " needs a value");
    }
    std::string problem;
    if (name == "--format") {
      if (!FormatNamed(v, &inv.format)) return Error("--format takes text, json, gcc, github or sarif, not " + v);
    } else if (name == "--severity") {
      if (SeverityRank(v) < 0) return Error("--severity takes error, warning or info, not " + v);
      inv.request.severity = v;
    } else if (name == "--exclude") {
      if (!Exclude(v, &inv.request.exclude, &problem)) return Error(problem);
    } else if (name == "--platform") {
      if (v != "wx6" && v != "win") return Error("--platform takes wx6 or win, not " + v);
      inv.request.platform = v;
    } else if (name == "--codepage") {
      if (!CodePage(v, &inv.request.codePage))
        return Error("--codepage takes an ANSI code page (874, 932, 936, 949, 950, 1250 to 1258, 65001), not " + v);
    } else if (v == "windows") {
      // The names were checked above and the other options have their own branches, so only --host
      // gets this far.
      inv.request.host = HostRules::Os::kWindows;
    } else if (v == "posix") {
      inv.request.host = HostRules::Os::kPosix;
    } else {
      return Error("--host takes windows or posix, not " + v);
    }
  }
  if (i >= args.size()) return Error("LAUNCHER is missing");
  inv.request.launcher = args[i++];
  if (inv.request.launcher.empty()) return Error("LAUNCHER is empty");
  // The launcher and its arguments stay the tail of the list, which main counts on to find their
  // places: with "--json L a b" there are 4 texts and 2 args, so the launcher is at 4 - 2 - 1 = 1.
  inv.request.args.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return inv;
}

}  // namespace KitCheck
