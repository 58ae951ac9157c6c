/*
 * Judges a kit from three things, the report of a launcher's start, the recorder's notes on it and
 * the parsed properties file, and appends findings to the report. Judge hands them to a Findings
 * object, whose All calls the checks in order and stops early where the launcher itself would have
 * ended. The checks compare what was read with what is written in the file, add a finding, and
 * complete that newest one with Fix and Edit. The free helpers hold the shared rules for section
 * names, series numbers, quotes and near spellings.
 */
#include "kitcheck/findings.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "config/data_control.h"
#include "config/expansion.h"
#include "config/log_scopes.h"
#include "env/env_calls.h"
#include "env/host_env.h"
#include "env/mbcs.h"
#include "kitcheck/codepage.h"
#include "kitcheck/paths.h"
#include "launcher/early_stop.h"
#include "launcher/launch_command.h"
#include "launcher/log_scopes.h"
#include "process/command_split.h"

namespace KitCheck {

namespace {

// The names are lower case, as LaunchSection compares them as they stand; its callers lower the
// section's name first.
const char* const kLaunchSections[] = {"wx6", "win", "default"};

// Whether a section (its lower-case name) is one the launcher reads values from.
bool LaunchSection(const std::string& name) {
  return std::find(std::begin(kLaunchSections), std::end(kLaunchSections), name) != std::end(kLaunchSections);
}

// Keeps references only, so the report, the recorder and the kit must outlive it. Fix, Edit and
// the direct writes to findings.back() change the newest finding, so they have to follow its Add
// before another finding is added.
class Findings {
 public:
  Findings(Report& r, Recorder& rec, const KitFile& kit) : r_(r), rec_(rec), kit_(kit) {}

  void Add(const std::string& code, const std::string& severity, const std::string& message,
           const std::string& section = "", const std::string& key = "", const std::string& argument = "") {
    Finding f;
    f.code = code;
    f.severity = severity;
    f.message = message;
    f.section = section;
    f.key = key;
    f.argument = argument;
    // With an argument the file and the line are left as a new Finding has them. Callers that know
    // another file or line overwrite these after Add.
    if (argument.empty()) {  // about the kit, not about an argument
      f.file = kit_.path;
      f.line = LineOf(section, key);
    }
    r_.findings.push_back(f);
  }
  // Adds with the fix and the line given.
  void AddAt(const std::string& code, const std::string& severity, const std::string& message,
             const std::string& section, const std::string& key, std::size_t line, const std::string& fix) {
    // Add looks up the first key or section of that name; a repeated one, or a line that is no
    // key, needs its own line, so the look-up's result is overwritten here.
    Add(code, severity, message, section, key);
    r_.findings.back().line = line;
    r_.findings.back().fix = fix;
  }
  // Needs at least one finding in the report: back() of an empty list is undefined.
  void Fix(const std::string& fix) { r_.findings.back().fix = fix; }
  // The last finding's fix as an edit of the properties file: that line becomes text.
  void Edit(std::size_t line, const std::string& text) {
    r_.findings.back().editLine = line;
    r_.findings.back().editText = text;
  }
  // The line of a key in its section (the first of that name), or of the section's header.
  std::size_t LineOf(const std::string& section, const std::string& key) const;
  // The key as written in its section (the first of that name), or null.
  const Ini::Key* DocKey(const std::string& section, const std::string& key) const;

  void All();

 private:
  void Options();
  void ByteOrderMarks();
  void Expansion();
  void Sections();
  void UnknownKey(const Ini::Section& s, const Ini::Key& k);
  void Series();
  void Placeholders();
  void LauncherArgs();
  void Command();
  void JavaFiles();
  void Folders();
  void Values();
  void Variables();
  void Exclusion();
  void UninstallPaths();
  bool ProgramFound(const std::string& program);
  void Quotes();
  void Comments();
  void OtherPlatform();
  void Program();
  const KeyUse* Key(const std::string& key) const;
  // The launch keys of the command as the launcher looked them up.
  LaunchKeys KeysOfTheCommand() const;
  // The path, taken against the current directory, is certainly not there.
  bool Missing(const std::string& path);

  Report& r_;
  Recorder& rec_;
  const KitFile& kit_;
};

std::string Lower(std::string s) { return Mbcs::ToLower(s); }

// A name that starts with # is no comment by this rule; Sections passes over such names itself.
bool IsComment(const Ini::Key& k) { return k.name.empty() || k.name[0] == ';'; }

// A line without a value is not listed, and so is left out of the duplicate, length and code-page
// checks.
bool Listed(const Ini::Key& k) { return k.hasValue && !IsComment(k); }

// "JavaArgs_12" for the prefix "javaargs_": 12; -1 when the name is no member.
int MemberIndex(const std::string& name, const std::string& prefix) {
  const std::string lower = Lower(name);
  // A bare prefix has no number and is refused here, which keeps digits[0] below on a character
  // that exists.
  if (lower.compare(0, prefix.size(), prefix) != 0 || lower.size() == prefix.size()) return -1;
  const std::string digits = lower.substr(prefix.size());
  // JavaArgs_0, JavaArgs_07 and JavaArgs_1000 are all no members. At most three digits reach stoi,
  // so it cannot overflow and the largest index is 999.
  if (digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0' || digits.size() > 3)
    return -1;
  return std::stoi(digits);
}

// The word of a command text around a position: from the blank before it to the blank after.
std::string WordAround(const std::string& text, std::size_t at) {
  // For "run C:\my-wait dir" with at 9, the blank before is at 3 and the one after at 14, which
  // gives "C:\my-wait". When at is 0 there is nothing to search before it, so the word starts
  // there.
  std::size_t b = text.rfind(' ', at == 0 ? 0 : at - 1);
  b = (b == std::string::npos || at == 0) ? 0 : b + 1;
  std::size_t e = text.find(' ', at);
  return text.substr(b, (e == std::string::npos ? text.size() : e) - b);
}

// The section a key was read from ("wx6" for "[wx6]"); empty for an override or none.
std::string SectionOf(const KeyUse& k) {
  // Only a source in brackets names a section: "[wx6]" has 5 characters and gives the 3 between
  // them. The size test keeps "[]" and shorter texts out.
  return k.source.size() > 2 && k.source[0] == '[' ? k.source.substr(1, k.source.size() - 2) : "";
}

// The launcher's ERROR of an expansion that would pass the bound; null when none passed it.
const LogEntry* Overflow(const std::vector<LogEntry>& log) {
  for (const LogEntry& e : log) {
    if (e.level == Logger::Level::kError &&
        (e.scope == LogScope::kExpandOverflow || e.scope == LogScope::kJoinOverflow)) {
      return &e;
    }
  }
  return nullptr;
}

// A value that starts with a class-path switch of Java's.
bool HasClassPathSwitch(const std::string& value) {
  const std::string lower = Mbcs::ToLower(value);
  for (const char* option : {"-cp", "-classpath", "--class-path"}) {
    const std::string o = option;
    // The switch must end there: "-cp lib" and "-cp=lib" count, "-cpx" does not.
    if (lower.compare(0, o.size(), o) == 0 && (lower.size() == o.size() || lower[o.size()] == ' ' ||
                                               lower[o.size()] == '=' || lower[o.size()] == '\t'))
      return true;
  }
  return false;
}

std::size_t Distance(const std::string& a, const std::string& b) {
  // Edit distance with one row kept: row[j] is the cost of turning the part of a read so far into
  // the first j characters of b. It starts with the j insertions from an empty text.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diag = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten: the old row[j] is the diagonal for the next column. From
      // "launchcmd" to "launchercmd" the result is 2, the two inserted letters.
      std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// The section a name of another launcher's or a near misspelling means, or empty.
std::string SectionMeant(const std::string& lower) {
  static const struct {
    const char* name;
    const char* meant;
  } kOthers[] = {{"x64", "wx6"}, {"win64", "wx6"}, {"amd64", "wx6"}, {"x86_64", "wx6"}, {"64", "wx6"},
                 {"x86", "win"}, {"win32", "win"}, {"i386", "win"}, {"32", "win"},
                 {"windows", "default"}, {"all", "default"}, {"common", "default"}};
  // Exact names go first, because several of them are too far from the section they mean for the
  // distance test below, such as amd64 from wx6.
  for (const auto& o : kOthers) {
    if (lower == o.name) return o.meant;
  }
  for (const char* known : {"wx6", "win", "default", "properties"}) {
    const std::size_t d = Distance(lower, known);
    // Two edits at most, and fewer than the name's length less one, so wx6 and win allow a single
    // edit. "wx64" is 1 from wx6 and is taken; the first name that fits wins.
    if (d > 0 && d <= 2 && d < std::string(known).size() - 1) return known;
  }
  return std::string();
}

}  // namespace

// ---- Rules

bool IsLaunchKey(const std::string& key) {
  static const char* const kKeys[] = {"startdir",  "launchercmd", "launcherargs", "classpath", "mainclass",
                                      "norunwith", "id"};
  const std::string lower = Lower(key);
  for (const char* k : kKeys) {
    if (lower == k) return true;
  }
  // "norunwith_display_" is 18 characters, so the size test asks for an identity behind it.
  return MemberIndex(key, "javaargs_") > 0 || MemberIndex(key, "addtlargs_") > 0 ||
         (lower.rfind("norunwith_display_", 0) == 0 && lower.size() > 18);
}

std::string NearestKey(const std::string& key) {
  const std::string lower = Lower(key);
  // Digits at the end are taken as the member's number: "javaarg_07" gives 07, then 7 once the
  // zero is off. Without digits at the end, or with digits alone, the number is 1.
  std::size_t cut = lower.find_last_not_of("0123456789");
  std::string number = cut == std::string::npos || cut + 1 == lower.size() ? "1" : lower.substr(cut + 1);
  // A member's number as the launcher writes it: no leading zeros, and from 1.
  number.erase(0, std::min(number.find_first_not_of('0'), number.size()));
  if (number.empty()) number = "1";
  const std::string known[] = {"startdir",  "launchercmd",        "launcherargs",
                               "Classpath", "MainClass",          "norunwith",
                               "id",        "JavaArgs_" + number, "AddtlArgs_" + number};
  std::string best;
  // Starting at 3 with a strict comparison lets at most two edits through and keeps the earlier
  // name on a tie.
  std::size_t bestDistance = 3;
  for (const std::string& k : known) {
    std::size_t d = Distance(lower, Lower(k));
    // Short names need a closer match: "launchcmd" is 2 from launchercmd and 4 < 11 holds, while
    // id has 2 characters and would take only a distance of 0.
    if (d < bestDistance && d * 2 < k.size()) {
      best = k;
      bestDistance = d;
    }
  }
  // The angle brackets mark this as a pattern, not a name; UnknownKey looks for the < and offers
  // no rename.
  if (best.empty() && lower.rfind("norunwith_display", 0) == 0) best = "norunwith_display_<id>";
  return best;
}

bool EndsInsideQuotes(const std::string& text) {
  bool quoted = false;
  std::size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // A quote behind an odd number of backslashes is literal and does not toggle. In "C:\dir\"
    // with its quotes, the last one follows one backslash, so the text ends inside.
    if (c == '"' && backslashes % 2 == 0) quoted = !quoted;
    backslashes = 0;
  }
  return quoted;
}

// ---- The findings

const KeyUse* Findings::Key(const std::string& key) const {
  // The comparison is exact, and the first look-up of that name counts. The pointer leads into the
  // report's keys and holds while that list is not changed.
  for (const KeyUse& k : r_.keys) {
    if (k.key == key) return &k;
  }
  return nullptr;
}

// The order of the calls is the order in which findings are appended. A launcher that ends before
// it looks for its properties file leaves nothing of the kit to judge, so the first two cases
// check the options and return.
void Findings::All() {
  if (r_.launcherCut) {
    Add("launcher-path-cut", "error",
        "The launcher's path holds " + std::to_string(r_.launcher.value.size()) +
            " characters: Windows tells the launcher only the first " +
            std::to_string(Host::kWindowsModulePathBuffer - 1) +
            ", and it ends with 7 before it looks for its properties file.",
        "", "", r_.launcher.value);
    Options();
    return;
  }
  if (!r_.unconvertedFolder.source.empty()) {
    const std::string& source = r_.unconvertedFolder.source;
    const bool variable = source == "TMP" || source == "TEMP" || source == "USERPROFILE";
    Add("folder-codepage", "error", UnconvertedFolderText(r_.unconvertedFolder) + ": the launcher ends with 7.",
        "", "", source);
    Fix(variable ? "set " + source +
                       " to a folder named in the machine's code page (or in ASCII) that exists, or give " +
                       (source == "USERPROFILE" ? "-datalocation" : "-templocation")
                 : "start the launcher from a folder named in the machine's code page (or in ASCII), or on a "
                   "volume that keeps short names; or give the path in full");
    Options();
    return;
  }
  if (!r_.propertiesFound) {
    Add("properties-missing", "error",
        "The properties file " + r_.propertiesFile.value +
            " is missing: the launcher ends with -100 before it writes its log header.",
        "", "", "");
Fix("write " + r_.propertiesFile.value + " beside the launcher: the launcher's file name without \"_console\" and its extension, plus .ini");
    // Add has set the kit's path, as no argument was given; the finding is to name the missing
    // file instead.
    r_.findings.back().file = r_.propertiesFile.value;
  }
  Options();
  // Options is judged for a missing file too, since the arguments are known without it; the checks
  // from here on need the file's content.
  if (!r_.propertiesFound) return;
  ByteOrderMarks();
  Sections();
  Values();
  Variables();
  // The checks below compare with the section the launcher read, and several build texts such as
  // [wx6] from its name.
  if (r_.section.empty()) return;
  Expansion();
  Series();
  LauncherArgs();
  Placeholders();
  Folders();
  Exclusion();
  Quotes();
  Comments();
  OtherPlatform();
  Command();
}

LaunchKeys Findings::KeysOfTheCommand() const {
  LaunchKeys keys;
  for (const KeyUse& k : r_.keys) {
    const std::string lower = Lower(k.key);
    if (lower == "launchercmd") {
      keys.launcher = k.value;
    } else if (lower == "launcherargs") {
      keys.launcherArgs = k.value;
    } else if (lower == "classpath") {
      keys.classPath = k.value;
    } else if (lower == "mainclass") {
      keys.mainClass = k.value;
    } else if (MemberIndex(k.key, "javaargs_") > 0) {
      // Members are joined in the order of the look-ups with nothing put between them; the empty
      // one that ends a series adds nothing.
      keys.javaArgs += k.value;
    } else if (MemberIndex(k.key, "addtlargs_") > 0) {
      keys.addtlArgs += k.value;
    }
  }
  return keys;
}

// As the launcher warns of them: the properties file and its master file.
void Findings::ByteOrderMarks() {
  // Built for an empty file name, the text is just the part that follows the name in a log entry.
  // Cutting that many characters from the entry's end leaves the file's name.
  const std::string said = ByteOrderMarkText("");
  for (const LogEntry& e : r_.log) {
    if (e.scope != LogScope::kByteOrderMark || e.value.size() < said.size()) continue;
    const std::string file = e.value.substr(0, e.value.size() - said.size());
    Add("utf8-bom", "warning",
        file +
            " starts with a UTF-8 byte-order mark: Windows' profile reader takes it as part of the first "
            "line, so a section header there is not recognised and the keys under it are lost.");
    r_.findings.back().file = file;
    r_.findings.back().line = 1;
    Fix("save the file without a byte-order mark (ANSI, or UTF-8 without BOM)");
  }
}

// The launcher's own stop at the bound, with the entry or series member it names.
void Findings::Expansion() {
  const LogEntry* e = Overflow(r_.log);
  if (!e) return;
  std::string section, key;
  if (e->scope == LogScope::kJoinOverflow) {
    for (const KeyUse& k : r_.keys) {
      // The entry is matched by building the same text from each name, so a change of wording in
      // ExpansionLimitText reaches both sides.
      if (ExpansionLimitText(k.key) == e->value) {
        section = SectionOf(k);
        key = k.key;
      }
    }
  } else {
    for (const PropertyUse& p : r_.properties) {
      if (ExpansionLimitText(p.name) == e->value) {
        section = "properties";
        key = p.name;
      }
    }
  }
  // When no name gave that text, section and key are empty and the finding stands without a line.
  Add("expansion-bound", "error", e->value + " (the launcher ends with -1).", section, key);
}

void Findings::Options() {
  static const char* const kFlags[] = {"-wait",      "-console",   "-noconsole",
                                       "-nomessage", "-nocleanup", "-autorun"};
  static const char* const kLeft[] = {"-applogloc", "-javaoptions", "-datalocation"};
  const std::string remaining = Lower(r_.remainingText);
  for (const OptionEvent& o : rec_.options) {
    const std::string& text = o.text;
    const bool flag = std::find(std::begin(kFlags), std::end(kFlags), o.option) != std::end(kFlags);
    const std::size_t end = o.at + o.option.size();
    // The recorded text and position are those of the hit. A neighbour other than a blank or a
    // quote shows that the option's name lies inside a longer word, as in C:\my-wait.
    const bool before = o.at > 0 && text[o.at - 1] != ' ' && text[o.at - 1] != '"';
    // Only the names in kFlags are judged by what follows them; for the others, text joined on
    // behind raises no finding.
    const bool after = flag && end < text.size() && text[end] != ' ' && text[end] != '"';
    if (before || after) {
      const std::string word = WordAround(text, o.at);
      Add("option-inside-argument", "warning",
          "\"" + o.option + "\" is found inside \"" + word + "\": the launcher takes it as its option" +
              (o.cut ? " and cuts it out of that text." : "."),
          "", "", word);
Fix("name that folder or text so that it holds no option name of the launcher");
    }
    if (o.valueRead && o.value.empty()) {
      Add("option-without-value", "warning",
          "\"" + o.option + "\" has no value after it: " +
              (o.override ? "the properties file decides." : "the launcher's default applies."),
          "", "", o.option);
Fix("give the value after " + o.option + ", or leave the option out");
    }
    const bool left = std::find(std::begin(kLeft), std::end(kLeft), o.option) != std::end(kLeft);
    if (r_.remainingKnown) {
      const std::size_t again = Mbcs::Find(remaining, o.option);
      // After a cut the first one is gone from the remaining text, so one hit is a second use. The
      // options in kLeft stay there, so the search has to go on behind the first hit.
      const bool repeated =
          left ? again != std::string::npos &&
                     Mbcs::Find(remaining, o.option, again + o.option.size()) != std::string::npos
               : o.cut && again != std::string::npos;
      if (repeated) {
        Add("option-repeated", "warning",
            "\"" + o.option + "\" is given more than once: the first is used" +
                (left ? "; all of them reach the child." : " and cut; the others reach the child."),
            "", "", o.option);
Fix("give " + o.option + " once");
      }
    }
  }
  if (!rec_.javaOptions.empty() && r_.childStarts) {
    bool inserted = false;
    for (const LogEntry& e : r_.log) inserted = inserted || e.scope == LogScope::kJavaOptions;
    if (!inserted) {
      Add("javaoptions-ignored", "warning",
          "-javaoptions is given, but the launcher's file name (" + rec_.programName +
              ") holds neither kestrel.exe nor plover.exe: the options are not put in front of -jar or -cp; "
              "they reach the child only as part of the remaining text.",
          "", "", "-javaoptions");
Fix("put the options in a JavaArgs_ member of the properties file");
    }
  }
  if (r_.remainingKnown && EndsInsideQuotes(r_.remainingText)) {
    Add("unbalanced-quotes", "warning",
        "The remaining text leaves a double quote open: the child's runtime joins everything after it "
        "into one argument.",
        "", "", r_.remainingText);
Fix("close the quote in the launcher's arguments");
  }
}

void Findings::Sections() {
  // Lines that look like a section header but are not one ("wx6]"): read as keys.
  for (const Ini::Section& s : kit_.doc) {
    for (const Ini::Key& k : s.keys) {
      if (k.hasValue || k.name.empty()) continue;
      const bool open = k.name[0] == '[', close = k.name.back() == ']';
      // One bracket at either end is enough to look like a header; a line that has a value was
      // passed over above.
      if (!open && !close) continue;
      // Either bracket may be absent, so each is taken off only when it is there: "wx6]" and
      // "[wx6" both give wx6.
      std::string meant = k.name;
      if (open) meant.erase(0, 1);
      if (!meant.empty() && meant.back() == ']') meant.pop_back();
      AddAt("section-malformed", "warning",
            "Line " + std::to_string(k.line) + " (" + k.name + ") looks like a section header but is not one: " +
                "the keys after it stay in " + (s.name.empty() ? std::string("no section") : "[" + s.name + "]") +
                ".",
            s.name, "", k.line, "write it as [" + Mbcs::Trim(meant) + "]");
    }
  }
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < kit_.doc.size(); ++i) {
    const Ini::Section& s = kit_.doc[i];
    const std::string name = Lower(s.name);
    const bool any = std::any_of(s.keys.begin(), s.keys.end(), Listed);
    // The first entry of the document holds the lines before any header, so it is judged for keys
    // alone and never enters seen.
    if (i == 0) {
      if (any) {
        Add("unknown-section", "warning", "Keys before the first section are never read.", "", "");
        const auto first = std::find_if(s.keys.begin(), s.keys.end(), Listed);
        r_.findings.back().line = first->line;
        Fix("put the keys under [default] or the platform's section");
      }
      continue;
    }
    // Names are compared in lower case, so [WX6] after [wx6] is a repeat. Its keys are not judged
    // further here, as they are not read.
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
      AddAt("duplicate-section", "warning",
            "Section [" + s.name + "] appears again: only the first one is read.", s.name, "", s.line,
            "move its keys into the first [" + s.name + "] at line " + std::to_string(LineOf(s.name, "")));
      continue;
    }
    seen.push_back(name);
    const bool launch = LaunchSection(name);
    if (!launch && name != "properties") {
      std::string near = SectionMeant(name);
      Add("unknown-section", "warning",
          "Section [" + s.name + "] is never read" + (near.empty() ? "." : " (did you mean [" + near + "]?)."),
          s.name);
      const bool there = std::any_of(kit_.doc.begin(), kit_.doc.end(),
                                     [&](const Ini::Section& o) { return Lower(o.name) == near; });
      // An empty near must be ruled out first, because it would also equal the name of a nameless
      // section in the search above.
      if (near.empty()) {
        Fix("name a section the launcher reads: [wx6] (64-bit systems), [win] (32-bit), [default] or [properties]");
      } else if (there) {
        // A rename here would make a second section of that name, and only the first is read; the
        // keys have to move, so no edit is offered.
        Fix("move its keys into [" + near + "] at line " + std::to_string(LineOf(near, "")));
      } else {
        Fix("rename the section [" + near + "]");
        Edit(s.line, "[" + near + "]");
      }
      continue;
    }
    std::vector<std::string> keys;
    for (const Ini::Key& k : s.keys) {
      if (!Listed(k)) continue;
      if (k.name[0] == '#') continue;  // meant as a comment: never read, and nothing to suggest
      const std::string lower = Lower(k.name);
      // An entry in keys stands for the first key of its name. A repeat is reported as such and
      // skipped, so an unknown name given twice yields one unknown-key.
      if (std::find(keys.begin(), keys.end(), lower) != keys.end()) {
        AddAt("duplicate-key", "warning", k.name + " is set twice in [" + s.name + "]: the first one counts.",
              s.name, k.name, k.line, "remove one of them");
        continue;
      }
      keys.push_back(lower);
      // [properties] may hold entries of any name, so only repeats matter there.
      if (!launch) continue;
      if (!IsLaunchKey(k.name)) UnknownKey(s, k);
    }
  }
}

void Findings::UnknownKey(const Ini::Section& s, const Ini::Key& k) {
  std::string near = NearestKey(k.name);
  // Leaves k itself out by its address, so k must be the very element of s.keys and not a copy.
  auto setHere = [&](const std::string& name) {
    return std::any_of(s.keys.begin(), s.keys.end(),
                       [&](const Ini::Key& o) { return Listed(o) && &o != &k && Lower(o.name) == Lower(name); });
  };
  // A series member is renamed to a number the series reads: its own when that is free
  // and follows the members set, else the first one free.
  for (const char* prefix : {"JavaArgs_", "AddtlArgs_"}) {
    const int n = MemberIndex(near, Lower(prefix));
    if (n <= 0) continue;
    int first = 1;
    while (setHere(prefix + std::to_string(first))) ++first;
    // With JavaArgs_1 set and JavaArg_5 to be renamed, first is 2 and 5 is past it, so the name
    // becomes JavaArgs_2; JavaArgs_5 would lie behind a gap and never be used.
    if (setHere(near) || n > first) near = prefix + std::to_string(first);
  }
  std::string fix;
  std::string edit;
  if (near.empty() || near.find('<') != std::string::npos) {
    fix = "remove it, or name a key the launcher reads (kits.md, \"Every key\")";
  } else if (setHere(near)) {
    // The wanted name is taken, and of two equal keys only the first counts, so the edit makes
    // this line a comment instead of renaming it.
    edit = ";" + k.name + "=" + k.value;
    fix = "remove it, or make it a comment (" + edit + "): " + near + " is set in [" + s.name + "] already";
  } else if (near == "Classpath" && !HasClassPathSwitch(k.value)) {
    // Classpath is written with its switch; a WinRun4J classpath.N holds the list alone.
    edit = near + "=-cp " + k.value;
    fix = "rename it Classpath and put -cp before the list: " + edit;
  } else {
    edit = near + "=" + k.value;
    fix = "rename it " + near;
  }
  // The fixes that begin with "remove it," offer no new name for this line, which is why the
  // question is dropped for them.
  AddAt("unknown-key", "warning",
        k.name + " in [" + s.name + "] is never read by the launcher" +
            (near.empty() || fix.rfind("remove it,", 0) == 0 ? "." : " (did you mean " + near + "?)."),
        s.name, k.name, k.line, fix);
  // An empty edit means that no replacement line is offered. Edit must come after AddAt, as it
  // writes to the newest finding.
  if (!edit.empty()) Edit(k.line, edit);
}

void Findings::Series() {
  for (const std::string prefix : {"JavaArgs_", "AddtlArgs_"}) {
    int end = 0;  // the first member set nowhere
    for (const KeyUse& k : r_.keys) {
      // An empty value marks the member where the look-ups ended, and its index bounds what is
      // used. Members 1, 2 and 4 written give 3 here, so 4 is reported.
      if (MemberIndex(k.key, Lower(prefix)) > 0 && k.value.empty()) end = MemberIndex(k.key, Lower(prefix));
    }
    if (end == 0) continue;  // the series was not read
    for (const std::string& section : {r_.section, std::string("default")}) {
      for (const Ini::Section& s : kit_.doc) {
        if (Lower(s.name) != section) continue;
        for (const Ini::Key& k : s.keys) {
          const int n = Listed(k) ? MemberIndex(k.name, Lower(prefix)) : -1;
          if (n > end) {
            AddAt("series-gap", "warning",
                  k.name + " is never used: the series ends at " + prefix + std::to_string(end) +
                      ", which is set nowhere.",
                  s.name, k.name, k.line, "number the series without gaps from " + prefix + "1");
          }
        }
        // Only the first section of a name is read, so the search ends here whether or not it held
        // a member past the gap.
        break;
      }
    }
  }
}

void Findings::LauncherArgs() {
  const KeyUse* args = Key("launcherargs");
  // An empty launcherargs replaces nothing, and there are no quotes in it to judge either.
  if (!args || args->value.empty()) return;
  for (const std::string& section : {r_.section, std::string("default")}) {
    for (const Ini::Section& s : kit_.doc) {
      if (Lower(s.name) != section) continue;
      for (const Ini::Key& k : s.keys) {
        if (!Listed(k)) continue;
        const std::string lower = Lower(k.name);
        if (lower == "classpath" || lower == "mainclass" || MemberIndex(k.name, "javaargs_") > 0 ||
            MemberIndex(k.name, "addtlargs_") > 0) {
          AddAt("launcherargs-ignores", "warning",
                k.name + " is ignored: launcherargs is set (" + args->source + ") and replaces it.", s.name,
                k.name, k.line, "put its value into launcherargs, or remove launcherargs");
        }
      }
      break;
    }
  }
  if (EndsInsideQuotes(args->value)) {
    Add("unbalanced-quotes", "warning", "launcherargs leaves a double quote open.", SectionOf(*args),
        "launcherargs");
Fix("close the quote in launcherargs");
  }
}

void Findings::Placeholders() {
  std::vector<std::string> reported;
  auto scan = [&](const std::string& text, const std::string& section, const std::string& key,
                  const std::string& argument) {
    for (std::size_t open = text.find('<'); open != std::string::npos; open = text.find('<', open + 1)) {
      std::size_t close = text.find_first_of("<>", open + 1);
      // A second < before any > starts anew: "<a<b>" yields only b. "<>" has no name and is passed
      // over.
      if (close == std::string::npos || text[close] != '>' || close == open + 1) continue;
      const std::string name = text.substr(open + 1, close - open - 1);
      const std::string mark = "<" + name + ">";
      // The key joined to the mark limits the report to once per key, so <HOME> in two keys gives
      // two findings.
      if (std::find(reported.begin(), reported.end(), mark + key) != reported.end()) continue;
      reported.push_back(mark + key);
      std::string exact, nocase;
      for (const PropertyUse& p : r_.properties) {
        if (p.name == name) exact = p.name;
        if (Lower(p.name) == Lower(name)) nocase = p.name;
      }
      if (!exact.empty()) continue;
      const std::string where = key.empty() ? "the remaining text" : key;
      if (!nocase.empty()) {
        Add("placeholder-case", "warning",
            mark + " in " + where +
                " is not replaced: names are matched with their letter case, and the entry is " + nocase +
                ".",
            section, key, argument);
        Fix("write <" + nocase + ">");
      } else {
        const bool builtin = Lower(name) == "workingdir" || Lower(name) == "launcherdir";
        Add("placeholder-unknown", "warning",
            mark + " in " + where + " names no entry of the property list and reaches the child as written" +
                (builtin && r_.masterFile.empty()
                     ? " (WORKINGDIR and LAUNCHERDIR exist only when MASTERPROP names "
                       "a master file)."
                     : "."),
            section, key, argument);
Fix(builtin && r_.masterFile.empty() ? "set MASTERPROP in [properties] to a master file of the kit's own (one line: [properties])"
                                            : "add " + name + "=<its value> to [properties], or write the text itself");
      }
    }
  };
  for (const KeyUse& k : r_.keys) {
    // For a value that came as an option the finding is tied to that argument, which keeps Add
    // from giving it a line of the file.
    scan(k.value, SectionOf(k), k.key, k.source.rfind("option", 0) == 0 ? "-" + k.key : "");
  }
  if (r_.remainingKnown) scan(r_.remainingText, "", "", r_.remainingText);
}

bool Findings::Missing(const std::string& path) {
  const Recorder::Seen seen = rec_.Look(rec_.Full(path));
  // A place that cannot be seen is noted in the report and counts as not missing, so no finding
  // rests on a guess.
  if (seen == Recorder::Seen::kUnknown) r_.notChecked.push_back(path + " cannot be looked at from here");
  return seen == Recorder::Seen::kMissing;
}

void Findings::Folders() {
  for (const Effect& e : r_.effects) {
    if (e.what != "change directory" || e.result.rfind("fails", 0) != 0) continue;
    const KeyUse* startdir = Key("startdir");
    const std::size_t from = std::string("fails: ").size();
    const std::string why = e.result.substr(from, e.result.find(';') - from);
    Add("startdir-missing", "warning",
        "The working directory " + e.target + " cannot be entered (" + why + "): the launcher stays in " +
            rec_.startDir + " and says so on standard error.",
        startdir ? SectionOf(*startdir) : "", "startdir");
Fix("create the folder, or drop startdir (the kit folder)");
  }
  if (r_.masterFile.empty()) return;
  const std::string& master = r_.masterFile;
  const std::string folder = EnvCalls::FolderOf(kit_.path) + HostRules::Sep();
  // A relative name is tried only beside the properties file, so its as-written path is left empty
  // and counts as missing.
  const std::string asWritten = rec_.FullyQualified(master) ? master : std::string();
  const std::string beside = rec_.windows() ? KitPaths::WinFullPath(folder + master, rec_.startDir)
                                            : KitPaths::PosixFullPath(folder + master, rec_.startDir);
  auto state = [&](const std::string& full) {
    return full.empty() ? Recorder::Seen::kMissing : rec_.Look(full);
  };
  const Recorder::Seen a = state(asWritten), b = state(beside);
  // One file found, or one place that cannot be looked at, is enough to keep quiet: the absence
  // has to be certain in both.
  if (a == Recorder::Seen::kFile || b == Recorder::Seen::kFile || a == Recorder::Seen::kUnknown ||
      b == Recorder::Seen::kUnknown) {
    return;
  }
  Add("master-missing", "warning",
      "The master properties file " + master + " is not found" +
          (master == " " ? " (MASTERPROP is empty)" : "") +
          ": only WORKINGDIR and LAUNCHERDIR are added to the property list.",
      "properties", "MASTERPROP");
Fix("ship " + master + " beside the properties file (it may hold just the line [properties])");
}

void Findings::Values() {
  for (const Ini::Section& s : kit_.doc) {
    const std::string name = Lower(s.name);
    if (name != "properties" && !LaunchSection(name)) continue;
    for (const Ini::Key& k : s.keys) {
      if (!Listed(k)) continue;
      if (k.value.size() > 4095) {
        AddAt("value-too-long", "warning",
              k.name + " holds " + std::to_string(k.value.size()) +
                  " characters: the launcher reads only the first 4095.",
              s.name, k.name, k.line, "shorten it, or spread it over numbered members (JavaArgs_, AddtlArgs_)");
      }
      // A file saved as UTF-16 is converted to the code page; any other is read as its bytes.
      const bool utf16 = kit_.bytes.compare(0, 2, "\xFF\xFE") == 0 || kit_.bytes.compare(0, 2, "\xFE\xFF") == 0;
      // The system's own conversion answers only for its own code page, so it is asked only when
      // the kit is judged natively and for that page.
      const bool askHost = rec_.native() && r_.codePage == Host::AnsiCodePage();
      // Gives an empty text under other rules than those of Windows, so non-ascii is never
      // reported there.
      auto judged = [&](const std::string& text) {
        return !rec_.windows() ? std::string()
               : utf16         ? CodePageLoss(text, r_.codePage, askHost)
                               : CodePageProblem(text, r_.codePage);
      };
      // The name is judged first and the value only when the name passes, which limits a line to
      // one such finding.
      std::string problem = judged(k.name);
      if (problem.empty()) problem = judged(k.value);
      if (!problem.empty()) {
        AddAt("non-ascii", "warning",
              k.name + " holds " + problem +
                  ": the launcher on a Windows machine with that code page reads another text than the one "
                  "written (--codepage names the machine's).",
              s.name, k.name, k.line,
              "keep the kit's paths and names in ASCII, or save the file in code page " +
                  std::to_string(r_.codePage));
      }
    }
  }
}

void Findings::Exclusion() {
  const std::string file = kit_.path;
  std::string id = r_.id;
  std::size_t end = id.find_last_not_of(' ');
  id.erase(end == std::string::npos ? 0 : end + 1);
  if (!id.empty() && r_.idDisplay.empty()) {
    Add("display-name-missing", "warning",
        "The product's id " + id + " has no norunwith_display_" + id +
            ": a conflict message would name it with an empty text.",
        r_.section, "norunwith_display_" + id);
    // Where the id is written: its section, else [default].
    r_.findings.back().line = LineOf(r_.section, "id") ? LineOf(r_.section, "id") : LineOf("default", "id");
    Fix("add norunwith_display_" + id + "=<the product's name> to [" + r_.section + "]");
  }
  const std::string& list = r_.norunwith;
  std::size_t pos = 0;
  while (pos < list.size()) {
    std::size_t comma = list.find(',', pos);
    std::string entry = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    end = entry.find_last_not_of(' ');
    entry.erase(end == std::string::npos ? 0 : end + 1);
    // The display key is built from the entry without its end blanks and in lower case: "AB " asks
    // for norunwith_display_ab.
    entry = Mbcs::ToLower(entry);
    // The value is asked from the profile reader by the file's path, not looked up in kit_.doc; an
    // empty answer counts as none.
    if (!entry.empty() && ReadProfileValue(r_.section, "norunwith_display_" + entry, file).empty()) {
      Add("display-name-missing", "warning",
          "The identity " + entry + " in norunwith has no norunwith_display_" + entry +
              ": a conflict message would name it with an empty text.",
          r_.section, "norunwith_display_" + entry);
      r_.findings.back().line =
          LineOf(r_.section, "norunwith") ? LineOf(r_.section, "norunwith") : LineOf("default", "norunwith");
      Fix("add norunwith_display_" + entry + "=<its name> to [" + r_.section + "]");
    }
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
}

void Findings::JavaFiles() {
  if (r_.argv.empty()) return;
  std::string program = Lower(r_.argv[0]);
  // Either separator is cut at, so bin\java.exe and bin/java give the bare name. Any other program
  // ends the check, as its arguments need not be those of a Java runtime.
  program =
      program.substr(program.find_last_of("\\/") == std::string::npos ? 0 : program.find_last_of("\\/") + 1);
  if (program != "java" && program != "javaw" && program != "java.exe" && program != "javaw.exe") return;
  const char listSep = rec_.windows() ? ';' : ':';
  for (std::size_t i = 1; i < r_.argv.size(); ++i) {
    const std::string& a = r_.argv[i];
    const bool hasNext = i + 1 < r_.argv.size();
    if ((a == "-cp" || a == "-classpath" || a == "--class-path") && hasNext) {
      // Steps i onto the operand, so the loop does not take the list for a main class afterwards.
      const std::string& list = r_.argv[++i];
      std::size_t start = 0;
      for (;;) {
        std::size_t end = list.find(listSep, start);
        std::string entry = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!entry.empty() && entry.back() == '*') entry.pop_back();
        if (!entry.empty() && Missing(entry)) {
          Add("classpath-missing", "warning",
              "The class-path entry " + entry + " does not exist (seen from " + r_.childDir + ").", "", "",
              entry);
Fix("ship " + entry + ", or name it as it lies from the working folder " + r_.childDir);
        }
        if (end == std::string::npos) break;
        start = end + 1;
      }
      continue;
    }
    if (a == "-jar") {
      if (hasNext && Missing(r_.argv[i + 1])) {
        Add("jar-missing", "error",
            "The -jar file " + r_.argv[i + 1] + " does not exist (seen from " + r_.childDir + ").", "", "",
            r_.argv[i + 1]);
Fix("ship " + r_.argv[i + 1] + ", or name it as it lies from the working folder " + r_.childDir);
      }
      // What follows the jar belongs to the program in it, so nothing there is a class path of the
      // runtime's.
      return;
    }
    if (a.empty() || a[0] != '-') return;  // the main class: the runtime's options end here
    // These take a word of their own. Unless it is skipped, "mods" in "-p mods -cp lib" would pass
    // for the main class and end the loop before -cp.
    if (a == "-p" || a == "--module-path" || a == "--add-modules" || a == "-m" || a == "--module") ++i;
  }
}

void Findings::Command() {
  // Judged once the command's keys have been read, whether or not a child follows.
  if (Key("launchercmd") && !Overflow(r_.log) && NothingToRun(KeysOfTheCommand())) {
    // Reached only when launchercmd was looked up, with or without a value, and no overflow
    // stopped the launcher first, as that has its own finding.
    Add("nothing-to-run", "error",
        "Nothing is configured to run: launchercmd, launcherargs, JavaArgs_, Classpath, MainClass and "
        "AddtlArgs_ are all empty: the launcher stops with -1 and starts no child.");
Fix("set launchercmd in [" + r_.section + "] or in [default] (a check of the platform section too: [wx6] on 64-bit systems)");
  }
  if (!r_.childStarts) return;
  Program();
  JavaFiles();
  // By the Windows rules only the whole line has a bound. Elsewhere a single argument may be too
  // long although the sum fits: one of 131,072 characters already is.
  const bool tooLong = rec_.windows()
                           ? r_.commandLength > r_.commandLimit
                           : r_.commandLength > r_.commandLimit ||
                                 std::any_of(r_.argv.begin(), r_.argv.end(),
                                             [](const std::string& a) { return a.size() > 131071; });
  if (tooLong) {
    Add("command-too-long", "error",
        "The command line holds " + std::to_string(r_.commandLength) + " characters, more than " +
            (rec_.windows() ? std::string("CreateProcess takes (32,767 with its end)")
                            : std::string("exec takes here (131,071 per argument, 2 MiB in all)")) +
            ": the child cannot be started.");
Fix("shorten the command: a class path as one wildcard entry (lib/*), fewer or shorter arguments");
  }
  if (r_.childWay == ExeProc::Way::kDetached) {
    const KeyUse* from = nullptr;
    for (const KeyUse& k : r_.keys) {
      // The first key that names the uninstaller is kept; none means that the name came with the
      // launcher's own arguments.
      if (!from && FindUninstaller(k.value) != std::string::npos) from = &k;
    }
    // The kit's own command gives a note and the launcher's arguments a warning; the code is the
    // same for both.
    if (from) {
      Add("uninstall-run", "info",
          "The command line names uninstall.jar (" + from->key + ", " + from->source +
              "): the child is started detached and its exit code is not waited for.",
          SectionOf(*from), from->key);
Fix("nothing, if an uninstall is meant; else rename the jar");
    } else {
      Add("uninstall-run", "warning",
          "The launcher's own arguments name uninstall.jar: the child is started detached and its exit code "
          "is "
          "not waited for, and no clean-up script is written.",
          "", "", WordAround(r_.remainingText, FindUninstaller(r_.remainingText)));
Fix("nothing, if an uninstall is meant; else rename the jar");
    }
    UninstallPaths();
  }
}

void Findings::UninstallPaths() {
  // The uninstall run works in a fresh, empty folder of the launcher's own: a relative path
  // in its command names nothing there. Not so the program, which the start looks for
  // beside the launcher first (the program search judges it); the jar is a file the
  // runtime opens as named.
  auto qualified = [this](const std::string& path) {
    // An empty path counts as not qualified, and path[0] is read only after that test.
    return rec_.windows() ? KitPaths::WinIsFullyQualified(path) : !path.empty() && path[0] == '/';
  };
  std::vector<std::string> relative;
  for (std::size_t i = 1; i < r_.argv.size(); ++i) {
    const std::string& a = r_.argv[i];
    if (FindUninstaller(a) != std::string::npos && !qualified(a)) relative.push_back(a);
  }
  for (const std::string& path : relative) {
    Add("uninstall-relative", "warning",
        "The uninstall command names " + path +
            " by a relative path: the uninstall runs in a new, empty folder of the launcher's own under the "
            "temporary folder, where that path names nothing. Name it by its full path.");
Fix("name it through <LAUNCHERDIR> (<LAUNCHERDIR>/" + path + ", with MASTERPROP set)");
  }
}

namespace {

// A variable of another launcher, or of a shell, in a value: the launcher expands none.
struct Variable {
  std::string text;  // as written
  std::string name;  // its name, upper case
  // The kind decides the advice in Variables: a folder gets a rewritten line, while a launcher
  // file or an environment variable gets a sentence.
  enum Kind { kAppFolder, kLauncherFile, kEnvironment } kind;
  const char* whose;  // whose name it is
};

// The cast is needed: isalnum of a negative char is undefined, and non-ASCII bytes are negative
// where char is signed.
bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The variables of a value: "$NAME" (at a word's start: "Outer$Inner" is a Java class),
// "${...}", "%NAME%".
std::vector<Variable> VariablesIn(const std::string& value) {
  std::vector<Variable> out;
  for (std::size_t at = 0; at < value.size(); ++at) {
    const char c = value[at];
    std::size_t end = at + 1;
    std::string name;
    if (c == '$' && end < value.size() && value[end] == '{') {
      const std::size_t close = value.find('}', end);
      // Without a closing brace it is no variable; the scan goes on with the next character.
      if (close == std::string::npos) continue;
      name = value.substr(end + 1, close - end - 1);
      end = close + 1;
    } else if (c == '$') {
      // Also passes over the second sign of "$$" and a $ after a point, as in a.$b.
      if (at > 0 && (NameChar(value[at - 1]) || value[at - 1] == '$' || value[at - 1] == '.')) continue;
      // A digit cannot start a name, so $1 and a lone $ at the end are left alone.
      if (end >= value.size() || !(std::isalpha(static_cast<unsigned char>(value[end])) || value[end] == '_'))
        continue;
      while (end < value.size() && NameChar(value[end])) ++end;
      name = value.substr(at + 1, end - at - 1);
    } else if (c == '%') {
      while (end < value.size() && NameChar(value[end])) ++end;
      // Needs a name and a second %: "50% off" has no name behind the sign, "5%a b" no closing
      // one.
      if (end == at + 1 || end >= value.size() || value[end] != '%') continue;
      name = value.substr(at + 1, end - at - 1);
      ++end;
    } else {
      continue;
    }
    std::string upper = name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Starts as an environment variable; the names known from other launchers change kind and
    // owner below. The sign counts too: %APPDIR% stays an environment variable.
    Variable v{value.substr(at, end - at), upper, Variable::kEnvironment, "an environment variable"};
    if (c == '$' && upper == "APPDIR") {
      v.kind = Variable::kAppFolder;
      v.whose = "jpackage's name for its app folder (the application's jars)";
    } else if (c == '$' && (upper == "ROOTDIR" || upper == "BINDIR")) {
      v.kind = Variable::kAppFolder;
      v.whose = upper == "ROOTDIR" ? "jpackage's name for its image's root" : "jpackage's name for its launcher's folder";
    } else if (c == '%' && upper == "EXEDIR") {
      v.kind = Variable::kAppFolder;
      v.whose = "Launch4j's name for its program's folder";
    } else if (c == '%' && upper == "EXEFILE") {
      v.kind = Variable::kLauncherFile;
      v.whose = "Launch4j's name for its program file";
    }
    out.push_back(v);
    // The loop adds one, so the scan goes on right behind the variable: after "%EXEDIR%" end is 8,
    // at becomes 7 and then 8. Otherwise the closing % would be read as an opening one.
    at = end - 1;
  }
  return out;
}

}  // namespace

void Findings::Variables() {
  // Whether this entry is in the property list decides if the advice may build a line with
  // <LAUNCHERDIR> in it.
  const bool launcherDir = std::any_of(r_.properties.begin(), r_.properties.end(),
                                       [](const PropertyUse& p) { return p.name == "LAUNCHERDIR"; });
  for (const Ini::Section& s : kit_.doc) {
    for (const Ini::Key& k : s.keys) {
      if (!Listed(k)) continue;
      for (const Variable& v : VariablesIn(k.value)) {
        std::string message = k.name + " holds " + v.text + ", ";
        std::string fix;
        switch (v.kind) {
          case Variable::kAppFolder: {
            message += v.whose;
            // The kit's own ways: the kit folder is the child's working folder unless
            // startdir says otherwise; <LAUNCHERDIR> where a master file makes it.
            std::string rest = k.value;
            const std::size_t at = rest.find(v.text);
            std::size_t cut = at + v.text.size();
            const bool sep = cut < rest.size() && (rest[cut] == '/' || rest[cut] == '\\');
            if (launcherDir) {
              rest.replace(at, v.text.size(), "<LAUNCHERDIR>");
            } else {
              // The kit folder is the working folder, so the variable and its separator simply go:
              // "$APPDIR/app.jar" becomes "app.jar". Without a separator a point is left, so
              // "$APPDIR" alone becomes ".".
              rest.replace(at, v.text.size() + (sep ? 1 : 0), sep ? "" : ".");
            }
            fix = launcherDir ? "write <LAUNCHERDIR> in its place: " + k.name + "=" + rest
                              : "name the file relative to the kit folder, the child's working folder (or write "
                                "<LAUNCHERDIR>, which MASTERPROP makes): " + k.name + "=" + rest;
            break;
          }
          case Variable::kLauncherFile:
            message += v.whose;
            fix = "write the launcher's path: <LAUNCHERDIR> and its file name (<LAUNCHERDIR> needs MASTERPROP)";
            break;
          default:
            message += "a variable as " + std::string(v.text[0] == '%' ? "Windows" : "a shell") + " writes it";
            fix = "write the value itself, or pass it as an argument of the launcher from a shell that expands it";
            break;
        }
        message += ": the launcher expands no variable, and the child gets " + v.text + " as written.";
        AddAt("foreign-variable", "warning", message, s.name, k.name, k.line, fix);
      }
    }
  }
}

const Ini::Key* Findings::DocKey(const std::string& section, const std::string& key) const {
  for (const Ini::Section& s : kit_.doc) {
    if (section.empty() || Lower(s.name) != Lower(section)) continue;
    for (const Ini::Key& k : s.keys) {
      if (Listed(k) && Lower(k.name) == Lower(key)) return &k;
    }
    return nullptr;
  }
  return nullptr;
}

std::size_t Findings::LineOf(const std::string& section, const std::string& key) const {
  // 0 stands for no line, as lines count from 1; callers use it as false to try another section.
  if (section.empty()) return 0;
  for (const Ini::Section& s : kit_.doc) {
    if (Lower(s.name) != Lower(section)) continue;
    if (key.empty()) return s.line;
    for (const Ini::Key& k : s.keys) {
      if (Listed(k) && Lower(k.name) == Lower(key)) return k.line;
    }
    return 0;  // the first section of that name is the one read
  }
  return 0;
}

namespace {

// Whether a key's value goes into the child's command line.
bool CommandKey(const std::string& key) {
  const std::string lower = Lower(key);
  return lower == "launchercmd" || lower == "launcherargs" || lower == "classpath" || lower == "mainclass" ||
         MemberIndex(key, "javaargs_") > 0 || MemberIndex(key, "addtlargs_") > 0;
}

// The position of a blank outside double quotes, from `from` on; npos when none.
std::size_t UnquotedBlank(const std::string& text, std::size_t from = 0) {
  bool quoted = false;
  std::size_t backslashes = 0;
  // Reads from the start even when from is larger, because the quote state there depends on all
  // that comes before. In the text "a b" c, quotes included, from 3 gives the blank at 5.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"' && backslashes % 2 == 0) quoted = !quoted;
    backslashes = 0;
    if (i >= from && !quoted && (c == ' ' || c == '\t')) return i;
  }
  return std::string::npos;
}

bool LooksLikePath(const std::string& word) {
  // Only a hint: a separator anywhere or .jar in any letter case is enough, so a word such as a/b
  // passes too.
  return word.find_first_of("/\\") != std::string::npos || Lower(word).find(".jar") != std::string::npos;
}

// A "\"" that the child's runtime reads as a literal quote where the text looks like it
// closes a quoted part: a quote after a backslash, with a blank or the end after it.
bool BackslashBeforeClosingQuote(const std::string& text) {
  bool quoted = false;
  std::size_t backslashes = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      const bool closingLook = i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == '\t';
      // The quote must come inside a quoted part and behind an odd number of backslashes:
      // "C:\dir\" -x is reported, while two backslashes before the last quote let the part close.
      if (quoted && backslashes % 2 == 1 && closingLook) return true;
      if (backslashes % 2 == 0) quoted = !quoted;
    }
    backslashes = 0;
  }
  return false;
}

}  // namespace

// Blanks that split one meant argument, and quotes that read otherwise than they look.
void Findings::Quotes() {
  for (const KeyUse& k : r_.keys) {
    // A key that does not go into the command line cannot split an argument there, and a value of
    // a single blank is treated like an empty one.
    if (!CommandKey(k.key) || k.value.empty() || k.value == " ") continue;
    const std::string section = SectionOf(k);
    const std::string lower = Lower(k.key);
    const std::string& v = k.value;
    // The profile reader takes one pair of quotes around the whole value off.
    const Ini::Key* written = DocKey(section, k.key);
    // Empty for a value that no line of the file gave, which switches the next check off.
    const std::string raw = written ? written->value : std::string();
    // A value still wrapped in double quotes once the pair is off was written so on purpose.
    const bool pairLeft = v.size() > 1 && v[0] == '"' && v.back() == '"';
    // raw still has its quotes and v is what the launcher got, so a wrapped raw shows the loss. A
    // value a b in one pair loses it and is reported; in two pairs one is left, and pairLeft keeps
    // this quiet.
    if (raw.size() > 1 && (raw[0] == '"' || raw[0] == '\'') && raw.back() == raw[0] && !pairLeft &&
        k.source.rfind("option", 0) != 0) {
      Add("quotes-removed", "warning",
          k.key + " is written in quotes (" + raw + "): the profile reader takes the outer pair off, so " +
              "the launcher reads " + v + ".",
          section, k.key);
      // launchercmd is quoted by the launcher; a value without blanks loses nothing; one
      // with blanks meant as one argument keeps a pair of double quotes inside the pair the
      // reader takes.
      const bool keepOne = lower != "launchercmd" && v.find_first_of(" \t") != std::string::npos;
      const std::string edit = keepOne ? k.key + "=\"\"" + v + "\"\"" : k.key + "=" + v;
      Fix(keepOne ? "put the value in two pairs of double quotes, one for the reader and one that reaches the "
                    "child as one argument: " + edit
                  : lower == "launchercmd" ? "leave the quotes out (the launcher quotes the program itself): " + edit
                                           : "leave the quotes out: " + edit);
      // The edit goes to the line that DocKey found, the first of that name, which is the one
      // read.
      if (written) Edit(written->line, edit);
    }
    // The backslash is the narrower cause of a quote left open, so it is tested first and the
    // general finding follows only without it. launcherargs is kept out of the second test because
    // LauncherArgs reports its open quote already.
    if (BackslashBeforeClosingQuote(v)) {
      Add("backslash-quote", "warning",
          k.key + " has a backslash before a closing quote (" + v +
              "): the child's runtime reads \\\" as a literal quote, so the quoted part runs on into the rest "
              "of the command line.",
          section, k.key);
      Fix("double the backslash before the quote (\\\\\") or leave the trailing backslash out");
    } else if (EndsInsideQuotes(v) && lower != "launcherargs") {
      Add("unbalanced-quotes", "warning",
          k.key + " leaves a double quote open: the child's runtime joins everything after it into one "
                  "argument.",
          section, k.key);
      Fix("close the quote in " + k.key);
    }
    if (lower == "launchercmd" && v.find('"') != std::string::npos) {
      Add("launchercmd-quoted", "warning",
          "launchercmd holds quotes: the launcher puts the program in quotes itself, so quotes of its own "
          "break the program's name.",
          section, k.key);
      Fix("write launchercmd without quotes");
    }
    // A class path or -cp/-jar operand with an unquoted blank.
    std::size_t at = std::string::npos;
    std::size_t optionEnd = 0;
    for (const char* option : {"-cp ", "-classpath ", "--class-path ", "-jar "}) {
      // A switch at the start of the value has no blank before it, so that case is tested
      // separately; elsewhere the blank in front keeps the end of a longer word from matching.
      const std::size_t found =
          Lower(v).rfind(option, 0) == 0 ? 0 : Mbcs::Find(Lower(v), std::string(" ") + option);
      if (found == std::string::npos) continue;
      at = found;
      // The index of the operand's first character, 4 for "-cp my libs/a.jar".
      optionEnd = Mbcs::Find(Lower(v), option, found) + std::strlen(option);
      break;
    }
    if (at != std::string::npos && optionEnd < v.size() && v[optionEnd] != '"') {
      // In "-cp my libs/a.jar" this blank is at 6, the next word is "libs/a.jar" and the operand
      // so far is "my".
      const std::size_t blank = UnquotedBlank(v, optionEnd);
      if (blank != std::string::npos) {
        const std::size_t next = blank + 1;
        const std::size_t after = UnquotedBlank(v, next);
        const std::string word = v.substr(next, (after == std::string::npos ? v.size() : after) - next);
        const bool jar = Lower(v.substr(at, optionEnd - at)).find("-jar") != std::string::npos;
        const std::string operand = v.substr(optionEnd, blank - optionEnd);
        // After -jar, a second path is an argument of the program unless the first part lacks
        // .jar: "my app.jar" counts as split, "app.jar data/in" does not. A class path counts as
        // split when the next word looks like a path, so a main class such as Main is passed over.
        const bool split = jar ? Lower(operand).find(".jar") == std::string::npos && LooksLikePath(word)
                               : LooksLikePath(word) && word[0] != '-';
        if (split) {
          const std::size_t end = after == std::string::npos ? v.size() : after;
          // The added quotes close before the next unquoted blank, which gives -cp "my
          // libs/a.jar"; what follows is kept as written.
          const std::string quoted = v.substr(0, optionEnd) + "\"" + v.substr(optionEnd, end - optionEnd) + "\"" +
                                     v.substr(end);
          Add("unquoted-blank", "warning",
              k.key + " has a blank in the operand of " + Mbcs::Trim(v.substr(at, optionEnd - at)) + " (" +
                  v.substr(optionEnd, end - optionEnd) + "): the child gets it as two arguments.",
              section, k.key);
          Fix(k.key + "=" + quoted);
        }
      }
    }
  }
  // A program named by launcherargs with an unquoted blank in its path.
  const KeyUse* args = Key("launcherargs");
  const KeyUse* cmd = Key("launchercmd");
  // launcherargs names the program only when launchercmd is empty, and a leading quote shows that
  // the path is quoted already.
  if (args && (!cmd || cmd->value.empty()) && !args->value.empty() && args->value[0] != '"') {
    const std::string& v = args->value;
    const std::size_t blank = UnquotedBlank(v);
    if (blank != std::string::npos && LooksLikePath(v.substr(0, blank))) {
      // Lengthens the path blank by blank: in "C:\My Apps\run.exe -x" the first blank is at 5, the
      // next at 18, and the part before that ends in .exe. When b is npos the whole value is tried
      // once and the loop ends.
      for (std::size_t b = UnquotedBlank(v, blank + 1); ; b = UnquotedBlank(v, b + 1)) {
        const std::string prefix = v.substr(0, b == std::string::npos ? v.size() : b);
        const std::string tail = Lower(prefix.size() > 4 ? prefix.substr(prefix.size() - 4) : prefix);
        // Only a name ending in .exe or a file found there is taken as a sign that the blank
        // belongs to the path; otherwise the word behind it may be a plain argument.
        if (tail == ".exe" || rec_.Look(rec_.Full(prefix)) == Recorder::Seen::kFile) {
          Add("unquoted-blank", "warning",
              "The program path in launcherargs has a blank without quotes (" + prefix +
                  "): it is split there, and the program is looked for as " + v.substr(0, blank) + ".",
              SectionOf(*args), "launcherargs");
          Fix("launcherargs=\"" + prefix + "\"" + v.substr(prefix.size()));
          break;
        }
        if (b == std::string::npos) break;
      }
    }
  }
}

// A ";" or "#" after a value: the profile reader keeps it as part of the value.
void Findings::Comments() {
  for (const Ini::Section& s : kit_.doc) {
    const std::string name = Lower(s.name);
    if (name != "properties" && !LaunchSection(name)) continue;
    for (const Ini::Key& k : s.keys) {
      if (!Listed(k)) continue;
      std::size_t at = std::string::npos;
      for (std::size_t i = 1; i < k.value.size(); ++i) {
        // The blank before the sign is required, since ; separates class-path entries on Windows:
        // "a.jar;b.jar" holds no comment, "a.jar ;old" does.
        if ((k.value[i] == ';' || k.value[i] == '#') && (k.value[i - 1] == ' ' || k.value[i - 1] == '\t')) {
          at = i;
          break;
        }
      }
      if (at == std::string::npos) continue;
      AddAt("comment-in-value", "warning",
            k.name + " has \"" + k.value.substr(at) + "\" after its value: the profile reader has no comments " +
                "after a value and keeps it as part of " + k.name + ".",
            s.name, k.name, k.line, "put the comment on a line of its own, starting with ;");
    }
  }
}

// A launch key set only in the section of another platform.
void Findings::OtherPlatform() {
  for (const KeyUse& k : r_.keys) {
    // Only keys that came back empty are of interest; one that has a value here loses nothing by
    // another in the other platform's section.
    if (!k.value.empty() || !IsLaunchKey(k.key)) continue;
    for (const Ini::Section& s : kit_.doc) {
      const std::string name = Lower(s.name);
      // Leaves [win] when [wx6] is read, and the other way round; sections of other names are
      // skipped.
      if (name == r_.section || name == "default" || (name != "wx6" && name != "win")) continue;
      for (const Ini::Key& e : s.keys) {
        if (!Listed(e) || Lower(e.name) != Lower(k.key)) continue;
        AddAt("key-in-other-platform", "warning",
              k.key + " is set only in [" + s.name + "]: the launcher here reads [" + r_.section +
                  "] and [default], so it is not used.",
              s.name, e.name, e.line, "set " + k.key + " in [" + r_.section + "] or in [default]");
      }
    }
  }
}

// The program of the command line as the judged host's start meets it.
void Findings::Program() {
  if (rec_.children.empty()) return;
  const ChildStart& c = rec_.children.front();
  std::string program;
  const bool named = CommandSplit::Program(r_.commandLine, &program) && !program.empty();
  // A start without a failure gives 0 whatever the code field holds.
  const int code = c.failure.stage == ExeProc::Failure::Stage::kNone ? 0 : c.failure.code;
  const KeyUse* cmd = Key("launchercmd");
  // Section and key are given only when launchercmd has a value; else the findings below pass the
  // program as the argument, so they still point at something.
  const std::string section = cmd && !cmd->value.empty() ? SectionOf(*cmd) : "";
  const std::string key = cmd && !cmd->value.empty() ? "launchercmd" : "";
  // The cases go from the most basic cause on, and only the first that fits is reported: no
  // program named, none configured, not found, then found but not able to run.
  if (!named) {
    Add("program-not-found", "error", "The command line names no program: the child cannot be started (-1).");
    Fix("set launchercmd in [" + r_.section + "] or in [default]");
  } else if (!rec_.ProgramConfigured() && code != 0) {
    // Where launchercmd is set instead, if anywhere.
    std::string elsewhere;
    for (const Ini::Section& s : kit_.doc) {
      for (const Ini::Key& k : s.keys) {
        if (Listed(k) && Lower(k.name) == "launchercmd" && !k.value.empty() && Lower(s.name) != Lower(r_.section))
          elsewhere += std::string(elsewhere.empty() ? "" : ", ") + "[" + s.name + "]";
      }
    }
    Add("launchercmd-missing", "error",
        "No launchercmd (nor launcherargs) for [" + r_.section + "], the section the launcher reads: the first "
            "word of the command, " + program + ", is taken for the program, and the child cannot be started (-1)" +
            (elsewhere.empty() ? "; launchercmd is set nowhere." : "; launchercmd is set only in " + elsewhere + "."),
        r_.section, "");
    Fix("set launchercmd in [" + r_.section + "] or in [default] (the runtime: launchercmd=runtime/bin/java)");
  } else if (code == 2 && c.search.why == ProgramSearch::Why::kMissing) {
    Add("program-not-found", "error",
        "The program " + program + " is not found: the child cannot be started (-1).", section, key,
        key.empty() ? program : "");
    Fix("name the program's full path, or put it where the launcher looks");
  } else if (c.search.why == ProgramSearch::Why::kCarriageReturnArgument) {
    // No failure code is asked for in this case: the start itself succeeds, and it is the child
    // that ends with 127. The case after it does need a code.
    Add("program-not-executable", "error",
        "The program " + c.programPath + " has a #! line that ends in CR LF: " + c.search.interpreter +
            " starts, but looks for its program's name with the CR at its end, which is not there (the child "
            "ends with 127).",
        section, key, key.empty() ? program : "");
    Fix("save it with LF line ends (dos2unix " + c.programPath + ")");
  } else if (code != 0 && c.search.why != ProgramSearch::Why::kNone && c.search.why != ProgramSearch::Why::kMissing) {
    const std::string path = c.programPath.empty() ? program : c.programPath;
    const std::string& interpreter = c.search.interpreter;
    std::string why, fix;
    // The listed reasons set both texts and default takes the rest, so this finding always has a
    // fix.
    switch (c.search.why) {
      case ProgramSearch::Why::kFolder:
        why = "is a folder";
        fix = "name the program inside the folder";
        break;
      case ProgramSearch::Why::kNoRunRight:
        why = "has no execute bit";
        fix = "chmod +x " + path;
        break;
      case ProgramSearch::Why::kNotWindowsProgram:
        why = "is not a Windows program";
        fix = "name the program's .exe (a Java runtime: bin\\java.exe)";
        break;
      case ProgramSearch::Why::kWindowsProgram:
        why = "is a Windows program, which exec cannot run";
        fix = "this program belongs to the Windows kit: name the POSIX one here (a Java runtime: bin/java)";
        break;
      case ProgramSearch::Why::kNoInterpreterLine:
        why = "is neither a program nor a script with a #! line, which exec needs";
        fix = "add #!/bin/sh (or the interpreter it is written for) as its first line";
        break;
      case ProgramSearch::Why::kCarriageReturn:
        // The doubled backslash prints \r as two visible characters; a real CR would not show in
        // the message.
        why = "has a #! line that ends in CR LF: exec looks for the interpreter \"" + interpreter +
              "\\r\", which is not there";
        fix = "save it with LF line ends (dos2unix " + path + ")";
        break;
      case ProgramSearch::Why::kInterpreterMissing:
        why = "names the interpreter " + interpreter + " in its #! line, which is not there";
        fix = "install " + interpreter + ", or name an interpreter that is there in the #! line";
        break;
      default:
        why = "names the interpreter " + interpreter + " in its #! line, which cannot be run";
        fix = "name an interpreter that can be run in the #! line";
        break;
    }
    Add("program-not-executable", "error",
        "The program " + path + " " + why + ": the child cannot be started (-1, " + c.failure.text + ").",
        section, key, key.empty() ? program : "");
    Fix(fix);
  }
}

// The Findings object lives only for this call; its results stay in the report, behind those
// already there.
void Judge(Report& report, Recorder& recorder, const KitFile& kit) { Findings(report, recorder, kit).All(); }

}  // namespace KitCheck
