// kitcheck's findings as a table of independent checks (checks.cpp holds the table): each
// row a code, its severity, its fix where that is one text, and the small function that
// finds it. A new finding is a new row; a test may run one row alone (RunRule).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "kitcheck/findings.h"

namespace KitCheck {

// What a check reads: the report of the run so far, the recorder of its effects (the reads
// in use, so that paths are seen as the judged host sees them), and the kit's file.
struct CheckInput {
  const Report& report;
  Recorder& recorder;
  const KitFile& kit;
};

struct Rule;

// Where a check puts its findings: the report's list, with the row's code, severity and fix.
class Findings {
 public:
  // Where in the order of its group a finding stands: the thing it is about, then the
  // place within that thing.
  using Order = std::pair<std::size_t, std::size_t>;

  Findings(Report& report, const KitFile& kit, const Rule& rule) : report_(report), kit_(kit), rule_(&rule) {}

  // A finding about the kit (section and key, its line found from them) or, given an
  // argument, about that argument. Its fix is the row's, where the row has one.
  Finding& Add(const std::string& message, const std::string& section = "", const std::string& key = "",
               const std::string& argument = "");
  // The same at a line of the file, with a fix of its own.
  Finding& AddAt(const std::string& message, const std::string& section, const std::string& key,
                 std::size_t line, const std::string& fix);
  // The findings added after this stand at that place in their group.
  void At(std::size_t thing, std::size_t place = 0) { order_ = {thing, place}; }
  // A path of the command that lies where this machine cannot look.
  void NotChecked(const std::string& path) { report_.notChecked.push_back(path + " cannot be looked at from here"); }

  // Used by the table: the row whose findings follow, and their places so far.
  void Row(const Rule& rule) { rule_ = &rule; order_ = {}; }
  const std::vector<Order>& Orders() const { return orders_; }

 private:
  Report& report_;
  const KitFile& kit_;
  const Rule* rule_;
  Order order_{};
  std::vector<Order> orders_;  // per finding added, its place
};

// How far the launcher's start gets that a check needs.
enum class Reach {
  kStart,           // always
  kFolders,         // the launcher knows its own path (Windows did not cut it)
  kPropertiesLook,  // ... and the system's folders: it looks for its properties file
  kProperties,      // ... and reads it
  kSection,         // ... and has a platform section
  kChild,           // ... and starts its child
};

// A row of the table: a code of the guide's table of codes (docs/kitcheck.md), and the check.
struct Rule {
  const char* code;
  const char* severity;  // "error", "warning" or "info"
  const char* fix;       // the fix where it is one text; null where the check words it
  Reach reach;
  // Rows of one group (next to each other in the table) look at the same things, and
  // their findings are shown by thing, in the table's order for each; null: none.
  const char* group;
  void (*run)(const CheckInput& in, Findings& out);
};

// The table, in the order findings are shown.
const std::vector<Rule>& Rules();
// Whether the run gets as far as a check needs.
bool Reached(Reach reach, const Report& report);
// Runs one row alone, whatever the run's reach, and adds its findings to the report.
void RunRule(const Rule& check, Report& report, Recorder& recorder, const KitFile& kit);

// ---- What the checks share (checks.cpp)

std::string Lower(std::string s);
// A key of the file that the reader lists: it has a value, and is no comment.
bool Listed(const Ini::Key& k);
// "JavaArgs_12" for the prefix "javaargs_": 12; -1 when the name is no member.
int MemberIndex(const std::string& name, const std::string& prefix);
// Whether a section (its lower-case name) is one the launcher reads values from.
bool LaunchSection(const std::string& name);
// The word of a command text around a position: from the blank before it to the blank after.
std::string WordAround(const std::string& text, std::size_t at);
// The section a key was read from ("wx6" for "[wx6]"); empty for an override or none.
std::string SectionOf(const KeyUse& k);
// The key as the launcher looked it up (the first look-up), or null.
const KeyUse* KeyOf(const Report& r, const std::string& key);
// The key as written in its section (the first of that name), or null.
const Ini::Key* DocKey(const KitFile& kit, const std::string& section, const std::string& key);
// The line of a key in its section (the first of that name), or of the section's header.
std::size_t LineOf(const KitFile& kit, const std::string& section, const std::string& key);
// The launcher's ERROR of an expansion that would pass the bound; null when none passed it.
const LogEntry* Overflow(const std::vector<LogEntry>& log);
// The edit distance of two texts.
std::size_t Distance(const std::string& a, const std::string& b);

// ---- The checks, by what they look at

// The launcher's start and its options (checks_start.cpp).
void LauncherPathCut(const CheckInput& in, Findings& out);
void FolderCodePage(const CheckInput& in, Findings& out);
void PropertiesMissing(const CheckInput& in, Findings& out);
void OptionInsideArgument(const CheckInput& in, Findings& out);
void OptionWithoutValue(const CheckInput& in, Findings& out);
void OptionRepeated(const CheckInput& in, Findings& out);
void JavaOptionsIgnored(const CheckInput& in, Findings& out);
void RemainingQuoteOpen(const CheckInput& in, Findings& out);

// The properties file as written (checks_file.cpp).
void ByteOrderMark(const CheckInput& in, Findings& out);
void SectionMalformed(const CheckInput& in, Findings& out);
void KeysBeforeFirstSection(const CheckInput& in, Findings& out);
void DuplicateSection(const CheckInput& in, Findings& out);
void UnknownSection(const CheckInput& in, Findings& out);
void DuplicateKey(const CheckInput& in, Findings& out);
void UnknownKey(const CheckInput& in, Findings& out);
void ValueTooLong(const CheckInput& in, Findings& out);
void NonAscii(const CheckInput& in, Findings& out);
void ForeignVariable(const CheckInput& in, Findings& out);
void CommentInValue(const CheckInput& in, Findings& out);
void KeyInOtherPlatform(const CheckInput& in, Findings& out);

// The values as the launcher reads them (checks_values.cpp).
void ExpansionBound(const CheckInput& in, Findings& out);
void SeriesGap(const CheckInput& in, Findings& out);
void LauncherArgsIgnores(const CheckInput& in, Findings& out);
void LauncherArgsQuoteOpen(const CheckInput& in, Findings& out);
void PlaceholderCase(const CheckInput& in, Findings& out);
void PlaceholderUnknown(const CheckInput& in, Findings& out);
void StartDirMissing(const CheckInput& in, Findings& out);
void MasterMissing(const CheckInput& in, Findings& out);
void IdDisplayMissing(const CheckInput& in, Findings& out);
void IdentityDisplayMissing(const CheckInput& in, Findings& out);

// Quotes and blanks of the command keys (checks_quotes.cpp).
void QuotesRemoved(const CheckInput& in, Findings& out);
void BackslashQuote(const CheckInput& in, Findings& out);
void KeyQuoteOpen(const CheckInput& in, Findings& out);
void LauncherCmdQuoted(const CheckInput& in, Findings& out);
void OperandBlank(const CheckInput& in, Findings& out);
void ProgramPathBlank(const CheckInput& in, Findings& out);

// The command and the child it starts (checks_run.cpp).
void NothingConfigured(const CheckInput& in, Findings& out);
void ProgramNotFound(const CheckInput& in, Findings& out);
void LauncherCmdMissing(const CheckInput& in, Findings& out);
void ProgramNotExecutable(const CheckInput& in, Findings& out);
void ClassPathMissing(const CheckInput& in, Findings& out);
void JarMissing(const CheckInput& in, Findings& out);
void CommandTooLong(const CheckInput& in, Findings& out);
void UninstallFromKey(const CheckInput& in, Findings& out);
void UninstallFromArguments(const CheckInput& in, Findings& out);
void UninstallRelative(const CheckInput& in, Findings& out);

}  // namespace KitCheck
