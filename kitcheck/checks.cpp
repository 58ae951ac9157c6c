/*
 * Runs the table of checks over one simulated start of the launcher and gathers their findings in
 * the report. Judge takes the rows from top to bottom, skips those that need the start to get
 * further than it did, and lets rows of one group share a Findings object, so that their findings
 * can be sorted by the thing they are about. Each check reads the report through CheckInput and
 * writes through Findings, which fills in the row's code and severity. The helpers at the end give
 * the checks one common way to match names and find lines in the kit's file.
 */
#include "kitcheck/checks.h"
#include "config/log_scopes.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "env/mbcs.h"

namespace KitCheck {

// ---- The table

const std::vector<Rule>& Rules() {
  // Rows of one group must stay next to each other: Judge only joins neighbours, so a row moved
  // away would be sorted apart from its group. A code may stand in several rows, as
  // unbalanced-quotes does, each with its own check, fix and reach.
  static const std::vector<Rule> kRules = {
      {"launcher-path-cut", "error", nullptr, Reach::kStart, nullptr, LauncherPathCut},
      {"folder-codepage", "error", nullptr, Reach::kFolders, nullptr, FolderCodePage},
      {"properties-missing", "error", nullptr, Reach::kPropertiesLook, nullptr, PropertiesMissing},
      {"option-inside-argument", "warning", nullptr, Reach::kStart, nullptr, OptionInsideArgument},
      {"option-without-value", "warning", nullptr, Reach::kStart, "options", OptionWithoutValue},
      {"option-repeated", "warning", nullptr, Reach::kStart, "options", OptionRepeated},
      {"javaoptions-ignored", "warning", "put the options in a JavaArgs_ member of the properties file",
       Reach::kStart, nullptr, JavaOptionsIgnored},
      {"unbalanced-quotes", "warning", "close the quote in the launcher's arguments", Reach::kStart, nullptr,
       RemainingQuoteOpen},
      {"utf8-bom", "warning", "save the file without a byte-order mark (ANSI, or UTF-8 without BOM)",
       Reach::kProperties, nullptr, ByteOrderMark},
      {"section-malformed", "warning", nullptr, Reach::kProperties, nullptr, SectionMalformed},
      {"unknown-section", "warning", "put the keys under [default] or the platform's section", Reach::kProperties,
       "sections", KeysBeforeFirstSection},
      {"duplicate-section", "warning", nullptr, Reach::kProperties, "sections", DuplicateSection},
      {"unknown-section", "warning", nullptr, Reach::kProperties, "sections", UnknownSection},
      {"duplicate-key", "warning", nullptr, Reach::kProperties, "sections", DuplicateKey},
      {"unknown-key", "warning", nullptr, Reach::kProperties, "sections", UnknownKey},
      {"value-too-long", "warning", nullptr, Reach::kProperties, "values", ValueTooLong},
      {"non-ascii", "warning", nullptr, Reach::kProperties, "values", NonAscii},
      {"foreign-variable", "warning", nullptr, Reach::kProperties, nullptr, ForeignVariable},
      {"expansion-bound", "error", nullptr, Reach::kSection, nullptr, ExpansionBound},
      {"series-gap", "warning", nullptr, Reach::kSection, nullptr, SeriesGap},
      {"launcherargs-ignores", "warning", nullptr, Reach::kSection, nullptr, LauncherArgsIgnores},
      {"unbalanced-quotes", "warning", "close the quote in launcherargs", Reach::kSection, nullptr,
       LauncherArgsQuoteOpen},
      {"placeholder-case", "warning", nullptr, Reach::kSection, "placeholders", PlaceholderCase},
      {"placeholder-unknown", "warning", nullptr, Reach::kSection, "placeholders", PlaceholderUnknown},
      {"startdir-missing", "warning", "create the folder, or drop startdir (the kit folder)", Reach::kSection,
       nullptr, StartDirMissing},
      {"master-missing", "warning", nullptr, Reach::kSection, nullptr, MasterMissing},
      {"display-name-missing", "warning", nullptr, Reach::kSection, nullptr, IdDisplayMissing},
      {"display-name-missing", "warning", nullptr, Reach::kSection, nullptr, IdentityDisplayMissing},
      {"quotes-removed", "warning", nullptr, Reach::kSection, "quotes", QuotesRemoved},
      {"backslash-quote", "warning", "double the backslash before the quote (\\\\\") or leave the trailing backslash out",
       Reach::kSection, "quotes", BackslashQuote},
      {"unbalanced-quotes", "warning", nullptr, Reach::kSection, "quotes", KeyQuoteOpen},
      {"launchercmd-quoted", "warning", "write launchercmd without quotes", Reach::kSection, "quotes",
       LauncherCmdQuoted},
      {"unquoted-blank", "warning", nullptr, Reach::kSection, "quotes", OperandBlank},
      {"unquoted-blank", "warning", nullptr, Reach::kSection, nullptr, ProgramPathBlank},
      {"comment-in-value", "warning", nullptr, Reach::kSection, nullptr, CommentInValue},
      {"key-in-other-platform", "warning", nullptr, Reach::kSection, nullptr, KeyInOtherPlatform},
      {"nothing-to-run", "error", nullptr, Reach::kSection, nullptr, NothingConfigured},
      {"program-not-found", "error", nullptr, Reach::kChild, nullptr, ProgramNotFound},
      {"launchercmd-missing", "error", nullptr, Reach::kChild, nullptr, LauncherCmdMissing},
      {"program-not-executable", "error", nullptr, Reach::kChild, nullptr, ProgramNotExecutable},
      {"classpath-missing", "warning", nullptr, Reach::kChild, nullptr, ClassPathMissing},
      {"jar-missing", "error", nullptr, Reach::kChild, nullptr, JarMissing},
      {"command-too-long", "error",
       "shorten the command: a class path as one wildcard entry (lib/*), fewer or shorter arguments", Reach::kChild,
       nullptr, CommandTooLong},
      {"uninstall-run", "info", "nothing, if an uninstall is meant; else rename the jar", Reach::kChild, nullptr,
       UninstallFromKey},
      {"uninstall-run", "warning", "nothing, if an uninstall is meant; else rename the jar", Reach::kChild, nullptr,
       UninstallFromArguments},
      {"uninstall-relative", "warning", nullptr, Reach::kChild, nullptr, UninstallRelative},
  };
  return kRules;
}

// Each stage asks for the one before it, so a failed early stage also rules out the later ones. A
// row about a missing properties file has to ask for kPropertiesLook, because kProperties holds
// only once the file is found.
bool Reached(Reach reach, const Report& r) {
  switch (reach) {
    case Reach::kStart:
      return true;
    case Reach::kFolders:
      return !r.launcherCut;
    case Reach::kPropertiesLook:
      return Reached(Reach::kFolders, r) && r.unconvertedFolder.source.empty();
    case Reach::kProperties:
      return Reached(Reach::kPropertiesLook, r) && r.propertiesFound;
    case Reach::kSection:
      return Reached(Reach::kProperties, r) && !r.section.empty();
    case Reach::kChild:
      return Reached(Reach::kSection, r) && r.childStarts;
  }
  // A Reach value without a case above ends here, and rows that ask for it are skipped without a
  // word.
  return false;
}

namespace {

// A null group matches nothing, not even another null, so rows without a group run alone.
bool SameGroup(const Rule& a, const Rule& b) { return a.group && b.group && std::strcmp(a.group, b.group) == 0; }

// The findings from `first` on, by the thing each is about; the same thing keeps the
// order in which they came.
void ByThing(std::vector<Finding>& findings, std::size_t first, const std::vector<Findings::Order>& orders) {
  // Sorts positions rather than findings: orders[i] belongs to findings[first + i], which holds
  // because Add appends to both lists together.
  std::vector<std::size_t> index(orders.size());
  std::iota(index.begin(), index.end(), 0);
  std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) { return orders[a] < orders[b]; });
  // The sorted findings are copied out first, since writing them straight back would overwrite
  // some not yet read.
  std::vector<Finding> sorted;
  for (std::size_t i : index) sorted.push_back(findings[first + i]);
  std::copy(sorted.begin(), sorted.end(), findings.begin() + static_cast<std::ptrdiff_t>(first));
}

}  // namespace

// Findings already in the report keep their place, as only those added by the current group are
// sorted. For example, a duplicate key at index 0 of section 1 has place (1, 1) and comes before a
// repeated section 2 at (2, 0), though the row for sections runs first.
void Judge(Report& report, Recorder& recorder, const KitFile& kit) {
  const std::vector<Rule>& table = Rules();
  const CheckInput in{report, recorder, kit};
  for (std::size_t i = 0; i < table.size();) {
    std::size_t end = i + 1;
    while (end < table.size() && SameGroup(table[i], table[end])) ++end;
    const std::size_t first = report.findings.size();
    Findings out(report, kit, table[i]);
    // The inner loop moves i on to the end of the group, past skipped rows too, so the outer loop
    // has no step of its own.
    for (; i < end; ++i) {
      if (!Reached(table[i].reach, report)) continue;
      // Row also resets the place to (0, 0), so a check that never calls At does not inherit the
      // last place of the row before it.
      out.Row(table[i]);
      table[i].run(in, out);
    }
    ByThing(report.findings, first, out.Orders());
  }
}

// Neither tests the reach nor sorts, so the caller must supply a report that holds what the check
// reads, and findings stay in the order they were added.
void RunRule(const Rule& rule, Report& report, Recorder& recorder, const KitFile& kit) {
  Findings out(report, kit, rule);
  rule.run(CheckInput{report, recorder, kit}, out);
}

// ---- Where the checks put their findings

Finding& Findings::Add(const std::string& message, const std::string& section, const std::string& key,
                       const std::string& argument) {
  Finding f;
  f.code = rule_->code;
  f.severity = rule_->severity;
  f.message = message;
  f.section = section;
  f.key = key;
  f.argument = argument;
  if (argument.empty()) {  // about the kit, not about an argument
    f.file = kit_.path;
    f.line = LineOf(kit_, section, key);
  }
  if (rule_->fix) f.fix = rule_->fix;
  report_.findings.push_back(f);
  orders_.push_back(order_);
  // The reference points into the report's vector and may dangle once another finding is added, so
  // change the finding before the next Add.
  return report_.findings.back();
}

// The line is given because LineOf knows only the first section and key of a name, while a check
// may mean a repetition. The fix replaces the row's, even when it is empty.
Finding& Findings::AddAt(const std::string& message, const std::string& section, const std::string& key,
                         std::size_t line, const std::string& fix) {
  Finding& f = Add(message, section, key);
  f.line = line;
  f.fix = fix;
  return f;
}

// ---- What the checks share

std::string Lower(std::string s) { return Mbcs::ToLower(s); }

// The test for an empty name must come before name[0] is read. A name starting with # still counts
// as listed, so checks that want to pass over it test for that themselves.
bool Listed(const Ini::Key& k) { return k.hasValue && !k.name.empty() && k.name[0] != ';'; }

// The prefix must be in lower case, as only the name is lowered. Results run from 1 to 999:
// JavaArgs_0, JavaArgs_01 and JavaArgs_1000 all give -1, and the limit of three digits keeps stoi
// from overflowing.
int MemberIndex(const std::string& name, const std::string& prefix) {
  const std::string lower = Lower(name);
  if (lower.compare(0, prefix.size(), prefix) != 0 || lower.size() == prefix.size()) return -1;
  const std::string digits = lower.substr(prefix.size());
  if (digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0' || digits.size() > 3)
    return -1;
  return std::stoi(digits);
}

bool LaunchSection(const std::string& name) { return name == "wx6" || name == "win" || name == "default"; }

// For "a bc d" and position 3, the blank before is at 1 and the one after at 4, which gives "bc".
// A position on a blank gives the word that ends there.
std::string WordAround(const std::string& text, std::size_t at) {
  std::size_t b = text.rfind(' ', at == 0 ? 0 : at - 1);
  b = (b == std::string::npos || at == 0) ? 0 : b + 1;
  std::size_t e = text.find(' ', at);
  return text.substr(b, (e == std::string::npos ? text.size() : e) - b);
}

std::string SectionOf(const KeyUse& k) {
  return k.source.size() > 2 && k.source[0] == '[' ? k.source.substr(1, k.source.size() - 2) : "";
}

// Compares the exact spelling, unlike DocKey, which ignores case.
const KeyUse* KeyOf(const Report& r, const std::string& key) {
  for (const KeyUse& k : r.keys) {
    if (k.key == key) return &k;
  }
  return nullptr;
}

const Ini::Key* DocKey(const KitFile& kit, const std::string& section, const std::string& key) {
  for (const Ini::Section& s : kit.doc) {
    if (section.empty() || Lower(s.name) != Lower(section)) continue;
    for (const Ini::Key& k : s.keys) {
      if (Listed(k) && Lower(k.name) == Lower(key)) return &k;
    }
    // The search ends at the first section of that name, so a key set only in a repetition of it
    // gives null.
    return nullptr;
  }
  return nullptr;
}

// Returns 0 when there is no such section or key.
std::size_t LineOf(const KitFile& kit, const std::string& section, const std::string& key) {
  if (section.empty()) return 0;
  for (const Ini::Section& s : kit.doc) {
    if (Lower(s.name) != Lower(section)) continue;
    if (key.empty()) return s.line;
    const Ini::Key* k = DocKey(kit, section, key);
    return k ? k->line : 0;  // the first section of that name is the one read
  }
  return 0;
}

const LogEntry* Overflow(const std::vector<LogEntry>& log) {
  for (const LogEntry& e : log) {
    if (e.level == Logger::Level::kError &&
        (e.scope == LogScope::kExpandOverflow || e.scope == LogScope::kJoinOverflow)) {
      return &e;
    }
  }
  return nullptr;
}

// Keeps a single row of the edit table: before each pass, row[j] is the distance from the part of
// a read so far to the first j characters of b. For "wn" and "win" the row goes from 0 1 2 3 to 1
// 0 1 2 and then 2 1 1 1, so the distance is 1. Case counts, so callers lower both texts.
std::size_t Distance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diag = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] is saved before it is overwritten, because the next column needs it as its
      // diagonal.
      std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

}  // namespace KitCheck
