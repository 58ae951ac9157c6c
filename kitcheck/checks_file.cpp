// The checks of the values as written in the file: their bytes, their length, and what the
// profile reader and the launcher do not do with them.
#include <algorithm>
#include <cctype>

#include "config/data_control.h"
#include "env/host_env.h"
#include "kitcheck/checks.h"
#include "config/log_scopes.h"
#include "kitcheck/codepage.h"

namespace KitCheck {

// As the launcher warns of them: the properties file and its master file.
void ByteOrderMark(const CheckInput& in, Findings& out) {
  const std::string said = ByteOrderMarkText("");
  for (const LogEntry& e : in.report.log) {
    if (e.scope != LogScope::kByteOrderMark || e.value.size() < said.size()) continue;
    const std::string file = e.value.substr(0, e.value.size() - said.size());
    Finding& f = out.Add(file +
                         " starts with a UTF-8 byte-order mark: Windows' profile reader takes it as part of the "
                         "first line, so a section header there is not recognised and the keys under it are lost.");
    f.file = file;
    f.line = 1;
  }
}

namespace {

// Calls each with the listed keys of the sections the launcher reads values from, every
// one of them (a section's repetition too), with the section's and the key's index.
template <typename Each>
void ValuesWritten(const KitFile& kit, Each each) {
  for (std::size_t i = 0; i < kit.doc.size(); ++i) {
    const Ini::Section& s = kit.doc[i];
    const std::string name = Lower(s.name);
    if (name != "properties" && !LaunchSection(name)) continue;
    for (std::size_t j = 0; j < s.keys.size(); ++j) {
      if (Listed(s.keys[j])) each(i, j, s, s.keys[j]);
    }
  }
}

}  // namespace

void ValueTooLong(const CheckInput& in, Findings& out) {
  ValuesWritten(in.kit, [&](std::size_t i, std::size_t j, const Ini::Section& s, const Ini::Key& k) {
    if (k.value.size() <= 4095) return;
    out.At(i, j);
    out.AddAt(k.name + " holds " + std::to_string(k.value.size()) +
                  " characters: the launcher reads only the first 4095.",
              s.name, k.name, k.line, "shorten it, or spread it over numbered members (JavaArgs_, AddtlArgs_)");
  });
}

namespace {

// What of a text the launcher on the judged Windows machine reads otherwise than written;
// empty when nothing (or judged by the POSIX rules). A file saved as UTF-16 is converted to
// the code page; any other is read as its bytes.
std::string CodePageTrouble(const CheckInput& in, const std::string& text) {
  if (!in.recorder.windows()) return std::string();
  const std::string& bytes = in.kit.bytes;
  const bool utf16 = bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0;
  const int codePage = in.report.codePage;
  return utf16 ? CodePageLoss(text, codePage, in.recorder.native() && codePage == Host::AnsiCodePage())
               : CodePageProblem(text, codePage);
}

}  // namespace

void NonAscii(const CheckInput& in, Findings& out) {
  ValuesWritten(in.kit, [&](std::size_t i, std::size_t j, const Ini::Section& s, const Ini::Key& k) {
    std::string problem = CodePageTrouble(in, k.name);
    if (problem.empty()) problem = CodePageTrouble(in, k.value);
    if (problem.empty()) return;
    out.At(i, j);
    out.AddAt(k.name + " holds " + problem +
                  ": the launcher on a Windows machine with that code page reads another text than the one "
                  "written (--codepage names the machine's).",
              s.name, k.name, k.line,
              "keep the kit's paths and names in ASCII, or save the file in code page " +
                  std::to_string(in.report.codePage));
  });
}

namespace {

// A variable of another launcher, or of a shell, in a value: the launcher expands none.
struct Variable {
  std::string text;  // as written
  std::string name;  // its name, upper case
  enum Kind { kAppFolder, kLauncherFile, kEnvironment } kind;
  const char* whose;  // whose name it is
};

bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The end of a variable's text that starts at `at`, and its name; 0 when none starts there:
// "$NAME" (at a word's start: "Outer$Inner" is a Java class), "${...}", "%NAME%".
std::size_t VariableAt(const std::string& value, std::size_t at, std::string* name) {
  const char c = value[at];
  std::size_t end = at + 1;
  if (c == '$' && end < value.size() && value[end] == '{') {
    const std::size_t close = value.find('}', end);
    if (close == std::string::npos) return 0;
    *name = value.substr(end + 1, close - end - 1);
    return close + 1;
  }
  if (c == '$') {
    if (at > 0 && (NameChar(value[at - 1]) || value[at - 1] == '$' || value[at - 1] == '.')) return 0;
    if (end >= value.size() || !(std::isalpha(static_cast<unsigned char>(value[end])) || value[end] == '_')) return 0;
    while (end < value.size() && NameChar(value[end])) ++end;
    *name = value.substr(at + 1, end - at - 1);
    return end;
  }
  if (c != '%') return 0;
  while (end < value.size() && NameChar(value[end])) ++end;
  if (end == at + 1 || end >= value.size() || value[end] != '%') return 0;
  *name = value.substr(at + 1, end - at - 1);
  return end + 1;
}

// The variable as written, with whose name it is.
Variable Named(const std::string& text, const std::string& name) {
  std::string upper = name;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const char c = text[0];
  Variable v{text, upper, Variable::kEnvironment, "an environment variable"};
  if (c == '$' && upper == "APPDIR") {
    v = {text, upper, Variable::kAppFolder, "jpackage's name for its app folder (the application's jars)"};
  } else if (c == '$' && upper == "ROOTDIR") {
    v = {text, upper, Variable::kAppFolder, "jpackage's name for its image's root"};
  } else if (c == '$' && upper == "BINDIR") {
    v = {text, upper, Variable::kAppFolder, "jpackage's name for its launcher's folder"};
  } else if (c == '%' && upper == "EXEDIR") {
    v = {text, upper, Variable::kAppFolder, "Launch4j's name for its program's folder"};
  } else if (c == '%' && upper == "EXEFILE") {
    v = {text, upper, Variable::kLauncherFile, "Launch4j's name for its program file"};
  }
  return v;
}

std::vector<Variable> VariablesIn(const std::string& value) {
  std::vector<Variable> out;
  for (std::size_t at = 0; at < value.size(); ++at) {
    std::string name;
    const std::size_t end = VariableAt(value, at, &name);
    if (end == 0) continue;
    out.push_back(Named(value.substr(at, end - at), name));
    at = end - 1;
  }
  return out;
}

// The fix for an app folder's variable, by the kit's own ways: the kit folder is the
// child's working folder unless startdir says otherwise; <LAUNCHERDIR> where a master
// file makes it.
std::string AppFolderFix(const Ini::Key& k, const Variable& v, bool launcherDir) {
  std::string rest = k.value;
  const std::size_t at = rest.find(v.text);
  const std::size_t cut = at + v.text.size();
  const bool sep = cut < rest.size() && (rest[cut] == '/' || rest[cut] == '\\');
  if (launcherDir) {
    rest.replace(at, v.text.size(), "<LAUNCHERDIR>");
    return "write <LAUNCHERDIR> in its place: " + k.name + "=" + rest;
  }
  rest.replace(at, v.text.size() + (sep ? 1 : 0), sep ? "" : ".");
  return "name the file relative to the kit folder, the child's working folder (or write "
         "<LAUNCHERDIR>, which MASTERPROP makes): " + k.name + "=" + rest;
}

}  // namespace

void ForeignVariable(const CheckInput& in, Findings& out) {
  const std::vector<PropertyUse>& properties = in.report.properties;
  const bool launcherDir = std::any_of(properties.begin(), properties.end(),
                                       [](const PropertyUse& p) { return p.name == "LAUNCHERDIR"; });
  for (const Ini::Section& s : in.kit.doc) {
    for (const Ini::Key& k : s.keys) {
      if (!Listed(k)) continue;
      for (const Variable& v : VariablesIn(k.value)) {
        const bool environment = v.kind == Variable::kEnvironment;
        const std::string whose =
            environment ? "a variable as " + std::string(v.text[0] == '%' ? "Windows" : "a shell") + " writes it"
                        : v.whose;
        const std::string fix =
            v.kind == Variable::kAppFolder ? AppFolderFix(k, v, launcherDir)
            : environment ? "write the value itself, or pass it as an argument of the launcher from a shell that "
                            "expands it"
                          : "write the launcher's path: <LAUNCHERDIR> and its file name (<LAUNCHERDIR> needs MASTERPROP)";
        out.AddAt(k.name + " holds " + v.text + ", " + whose + ": the launcher expands no variable, and the child gets " +
                      v.text + " as written.",
                  s.name, k.name, k.line, fix);
      }
    }
  }
}

// A ";" or "#" after a value: the profile reader keeps it as part of the value.
void CommentInValue(const CheckInput& in, Findings& out) {
  ValuesWritten(in.kit, [&](std::size_t, std::size_t, const Ini::Section& s, const Ini::Key& k) {
    std::size_t at = std::string::npos;
    for (std::size_t i = 1; i < k.value.size() && at == std::string::npos; ++i) {
      if ((k.value[i] == ';' || k.value[i] == '#') && (k.value[i - 1] == ' ' || k.value[i - 1] == '\t')) at = i;
    }
    if (at == std::string::npos) return;
    out.AddAt(k.name + " has \"" + k.value.substr(at) + "\" after its value: the profile reader has no comments " +
                  "after a value and keeps it as part of " + k.name + ".",
              s.name, k.name, k.line, "put the comment on a line of its own, starting with ;");
  });
}

// A launch key set only in the section of another platform.
void KeyInOtherPlatform(const CheckInput& in, Findings& out) {
  const Report& r = in.report;
  for (const KeyUse& k : r.keys) {
    if (!k.value.empty() || !IsLaunchKey(k.key)) continue;
    for (const Ini::Section& s : in.kit.doc) {
      const std::string name = Lower(s.name);
      if (name == r.section || name == "default" || (name != "wx6" && name != "win")) continue;
      for (const Ini::Key& e : s.keys) {
        if (!Listed(e) || Lower(e.name) != Lower(k.key)) continue;
        out.AddAt(k.key + " is set only in [" + s.name + "]: the launcher here reads [" + r.section +
                      "] and [default], so it is not used.",
                  s.name, e.name, e.line, "set " + k.key + " in [" + r.section + "] or in [default]");
      }
    }
  }
}

}  // namespace KitCheck
