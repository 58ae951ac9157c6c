// The checks of the values as the launcher reads them: the expansion, the series, the
// placeholders, the folders and the exclusion's names.
#include <algorithm>

#include "config/data_control.h"
#include "config/expansion.h"
#include "env/env_calls.h"
#include "env/host_rules.h"
#include "env/mbcs.h"
#include "kitcheck/checks.h"
#include "config/log_scopes.h"
#include "kitcheck/paths.h"

namespace KitCheck {

// The launcher's own stop at the bound, with the entry or series member it names.
void ExpansionBound(const CheckInput& in, Findings& out) {
  const Report& r = in.report;
  const LogEntry* e = Overflow(r.log);
  if (!e) return;
  std::string section, key;
  // The scope tells which list the name belongs to: a join overflow names a key of a series, the
  // other kind an entry of the property list.
  if (e->scope == LogScope::kJoinOverflow) {
    for (const KeyUse& k : r.keys) {
      // The log entry holds a whole sentence, not a bare name, so each name's sentence is built
      // again and compared. When none fits, section and key stay empty and the finding is still
      // added.
      if (ExpansionLimitText(k.key) == e->value) {
        section = SectionOf(k);
        key = k.key;
      }
    }
  } else {
    for (const PropertyUse& p : r.properties) {
      if (ExpansionLimitText(p.name) == e->value) {
        section = "properties";
        key = p.name;
      }
    }
  }
  out.Add(e->value + " (the launcher ends with -1).", section, key);
}

namespace {

// Calls each with the listed keys of the platform section read and of [default], in that
// order (the first section of each name).
template <typename Each>
void LaunchKeysWritten(const CheckInput& in, Each each) {
  for (const std::string& section : {in.report.section, std::string("default")}) {
    // Only the document's name is lowered, so the wanted name must be lower case already. find_if
    // stops at the first section of that name; a later one of the same name is not visited.
    const auto s = std::find_if(in.kit.doc.begin(), in.kit.doc.end(),
                                [&](const Ini::Section& o) { return Lower(o.name) == section; });
    if (s == in.kit.doc.end()) continue;
    for (const Ini::Key& k : s->keys) {
      if (Listed(k)) each(*s, k);
    }
  }
}

}  // namespace

void SeriesGap(const CheckInput& in, Findings& out) {
  for (const std::string prefix : {"JavaArgs_", "AddtlArgs_"}) {
    int end = 0;  // the first member set nowhere
    for (const KeyUse& k : in.report.keys) {
      // There is no break, so the last empty member looked up sets the end. With JavaArgs_1,
      // JavaArgs_2 and JavaArgs_4 written, the empty look-up is JavaArgs_3, so end is 3 and
      // JavaArgs_4 is reported.
      if (MemberIndex(k.key, Lower(prefix)) > 0 && k.value.empty()) end = MemberIndex(k.key, Lower(prefix));
    }
    if (end == 0) continue;  // the series was not read
    LaunchKeysWritten(in, [&](const Ini::Section& s, const Ini::Key& k) {
      // MemberIndex gives -1 for a name outside the series, so this one test drops other keys as
      // well as the members before the end.
      if (MemberIndex(k.name, Lower(prefix)) <= end) return;
      out.AddAt(k.name + " is never used: the series ends at " + prefix + std::to_string(end) +
                    ", which is set nowhere.",
                s.name, k.name, k.line, "number the series without gaps from " + prefix + "1");
    });
  }
}

void LauncherArgsIgnores(const CheckInput& in, Findings& out) {
  const KeyUse* args = KeyOf(in.report, "launcherargs");
  if (!args || args->value.empty()) return;
  LaunchKeysWritten(in, [&](const Ini::Section& s, const Ini::Key& k) {
    const std::string lower = Lower(k.name);
    // The prefixes are passed in lower case because MemberIndex lowers only the name.
    if (lower != "classpath" && lower != "mainclass" && MemberIndex(k.name, "javaargs_") <= 0 &&
        MemberIndex(k.name, "addtlargs_") <= 0)
      return;
    out.AddAt(k.name + " is ignored: launcherargs is set (" + args->source + ") and replaces it.", s.name, k.name,
              k.line, "put its value into launcherargs, or remove launcherargs");
  });
}

void LauncherArgsQuoteOpen(const CheckInput& in, Findings& out) {
  const KeyUse* args = KeyOf(in.report, "launcherargs");
  if (!args || args->value.empty() || !EndsInsideQuotes(args->value)) return;
  out.Add("launcherargs leaves a double quote open.", SectionOf(*args), "launcherargs");
}

namespace {

// A placeholder that is not replaced: no entry of the property list has its name as written.
struct Unreplaced {
  std::size_t thing, at;  // the key's look-up (the remaining text after them), where it stands
  std::string name;
  std::string nocase;  // the entry whose name differs only in letter case, or empty
  std::string section, key, argument;
};

// The placeholders of the command's values and of the remaining text that are not
// replaced, each once for its key.
std::vector<Unreplaced> UnreplacedPlaceholders(const Report& r) {
  std::vector<Unreplaced> found;
  std::vector<std::string> reported;
  auto scan = [&](std::size_t thing, const std::string& text, const std::string& section, const std::string& key,
                  const std::string& argument) {
    for (std::size_t open = text.find('<'); open != std::string::npos; open = text.find('<', open + 1)) {
      // The next bracket of either kind decides: in "a<b<HOME>" the < at 1 meets another < at 3
      // and is passed over, then the < at 3 closes at 8 and gives HOME. An empty pair <> is no
      // placeholder.
      const std::size_t close = text.find_first_of("<>", open + 1);
      if (close == std::string::npos || text[close] != '>' || close == open + 1) continue;
      const std::string name = text.substr(open + 1, close - open - 1);
      // The key is part of the mark, so the same placeholder is reported again for another key but
      // only once within one.
      if (std::find(reported.begin(), reported.end(), "<" + name + ">" + key) != reported.end()) continue;
      reported.push_back("<" + name + ">" + key);
      Unreplaced u{thing, open, name, "", section, key, argument};
      bool exact = false;
      for (const PropertyUse& p : r.properties) {
        exact = exact || p.name == name;
        // The loop runs to the end since an exact entry may follow one that differs in case; an
        // exact one anywhere keeps the placeholder out of the result.
        if (Lower(p.name) == Lower(name)) u.nocase = p.name;
      }
      if (!exact) found.push_back(u);
    }
  };
  for (std::size_t i = 0; i < r.keys.size(); ++i) {
    const KeyUse& k = r.keys[i];
    // A source that begins with "option" means the value came from the command line, so the
    // finding gets that option as its argument; a value from the file gets an empty one.
    scan(i, k.value, SectionOf(k), k.key, k.source.rfind("option", 0) == 0 ? "-" + k.key : "");
  }
  // keys.size() is one past the last key's index, which ranks the remaining text behind the keys.
  if (r.remainingKnown) scan(r.keys.size(), r.remainingText, "", "", r.remainingText);
  return found;
}

std::string Where(const Unreplaced& u) { return u.key.empty() ? "the remaining text" : u.key; }

}  // namespace

// Shares its list with PlaceholderUnknown: nocase splits it, so a placeholder is reported by
// exactly one of the two.
void PlaceholderCase(const CheckInput& in, Findings& out) {
  for (const Unreplaced& u : UnreplacedPlaceholders(in.report)) {
    if (u.nocase.empty()) continue;
    out.At(u.thing, u.at);
    out.Add("<" + u.name + "> in " + Where(u) +
                " is not replaced: names are matched with their letter case, and the entry is " + u.nocase + ".",
            u.section, u.key, u.argument)
        .fix = "write <" + u.nocase + ">";
  }
}

void PlaceholderUnknown(const CheckInput& in, Findings& out) {
  const bool noMaster = in.report.masterFile.empty();
  for (const Unreplaced& u : UnreplacedPlaceholders(in.report)) {
    if (!u.nocase.empty()) continue;
    // Both names are matched without regard to letter case here, and they change the advice only
    // while no master file is named.
    const bool builtin = Lower(u.name) == "workingdir" || Lower(u.name) == "launcherdir";
    out.At(u.thing, u.at);
    out.Add("<" + u.name + "> in " + Where(u) +
                " names no entry of the property list and reaches the child as written" +
                (builtin && noMaster ? " (WORKINGDIR and LAUNCHERDIR exist only when MASTERPROP names "
                                       "a master file)."
                                     : "."),
            u.section, u.key, u.argument)
        .fix = builtin && noMaster
                   ? "set MASTERPROP in [properties] to a master file of the kit's own (one line: [properties])"
                   : "add " + u.name + "=<its value> to [properties], or write the text itself";
  }
}

void StartDirMissing(const CheckInput& in, Findings& out) {
  for (const Effect& e : in.report.effects) {
    if (e.what != "change directory" || e.result.rfind("fails", 0) != 0) continue;
    const KeyUse* startdir = KeyOf(in.report, "startdir");
    const std::size_t from = std::string("fails: ").size();
    // "fails: " is 7 characters, so the reason runs from index 7 to the semicolon. Without one,
    // find gives npos and the count is so large that substr takes the rest.
    const std::string why = e.result.substr(from, e.result.find(';') - from);
    out.Add("The working directory " + e.target + " cannot be entered (" + why + "): the launcher stays in " +
                in.recorder.startDir + " and says so on standard error.",
            startdir ? SectionOf(*startdir) : "", "startdir");
  }
}

void MasterMissing(const CheckInput& in, Findings& out) {
  const std::string& master = in.report.masterFile;
  if (master.empty()) return;
  Recorder& rec = in.recorder;
  const std::string folder = EnvCalls::FolderOf(in.kit.path) + HostRules::Sep();
  // An empty path stands for one that is not to be tried; the loop below counts it as missing
  // without a look.
  const std::string asWritten = rec.FullyQualified(master) ? master : std::string();
  const std::string beside = rec.windows() ? KitPaths::WinFullPath(folder + master, rec.startDir)
                                           : KitPaths::PosixFullPath(folder + master, rec.startDir);
  for (const std::string& full : {asWritten, beside}) {
    const Recorder::Seen seen = full.empty() ? Recorder::Seen::kMissing : rec.Look(full);
    // A place that cannot be looked at ends the check just like a file found there, since its
    // absence is not proven.
    if (seen == Recorder::Seen::kFile || seen == Recorder::Seen::kUnknown) return;
  }
  out.Add("The master properties file " + master + " is not found" + (master == " " ? " (MASTERPROP is empty)" : "") +
              ": only WORKINGDIR and LAUNCHERDIR are added to the property list.",
          "properties", "MASTERPROP")
      .fix = "ship " + master + " beside the properties file (it may hold just the line [properties])";
}

namespace {

std::string TrimEnd(std::string s) {
  const std::size_t end = s.find_last_not_of(' ');
  // A text of blanks alone gives npos and is erased from 0, so it counts as empty.
  s.erase(end == std::string::npos ? 0 : end + 1);
  return s;
}

// The line of a key in the platform section read, else in [default].
std::size_t LaunchLine(const CheckInput& in, const std::string& key) {
  // LineOf gives 0 when the key is not there, which makes 0 the sign to try [default].
  const std::size_t here = LineOf(in.kit, in.report.section, key);
  return here ? here : LineOf(in.kit, "default", key);
}

}  // namespace

void IdDisplayMissing(const CheckInput& in, Findings& out) {
  const Report& r = in.report;
  const std::string id = TrimEnd(r.id);
  if (id.empty() || !r.idDisplay.empty()) return;
  Finding& f = out.Add("The product's id " + id + " has no norunwith_display_" + id +
                           ": a conflict message would name it by that identity.",
                       r.section, "norunwith_display_" + id);
  f.line = LaunchLine(in, "id");  // where the id is written
  f.fix = "add norunwith_display_" + id + "=<the product's name> to [" + r.section + "]";
}

void IdentityDisplayMissing(const CheckInput& in, Findings& out) {
  const Report& r = in.report;
  const std::string& list = r.norunwith;
  for (std::size_t pos = 0; pos < list.size();) {
    const std::size_t comma = list.find(',', pos);
    // Only blanks at the end are taken off, and the entry is lowered: "ab ,,CD" gives "ab", an
    // empty entry that is skipped, and "cd".
    const std::string entry =
        Mbcs::ToLower(TrimEnd(list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos)));
    if (!entry.empty() && ReadProfileValue(r.section, "norunwith_display_" + entry, in.kit.path).empty()) {
      Finding& f = out.Add("The identity " + entry + " in norunwith has no norunwith_display_" + entry +
                               ": a conflict message would name it by that identity.",
                           r.section, "norunwith_display_" + entry);
      f.line = LaunchLine(in, "norunwith");
      f.fix = "add norunwith_display_" + entry + "=<its name> to [" + r.section + "]";
    }
    // Without this stop npos + 1 would wrap to 0 and the list would be read again from its start.
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
}

}  // namespace KitCheck
