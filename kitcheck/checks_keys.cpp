// The checks of the file's sections and keys: what the reader and the launcher never read.
#include <algorithm>

#include "env/mbcs.h"
#include "kitcheck/checks.h"

namespace KitCheck {

namespace {

// A value that starts with a class-path switch of Java's.
bool HasClassPathSwitch(const std::string& value) {
  const std::string lower = Mbcs::ToLower(value);
  for (const char* option : {"-cp", "-classpath", "--class-path"}) {
    const std::string o = option;
    if (lower.compare(0, o.size(), o) == 0 && (lower.size() == o.size() || lower[o.size()] == ' ' ||
                                               lower[o.size()] == '=' || lower[o.size()] == '\t'))
      return true;
  }
  return false;
}

// The section a name of another launcher's or a near misspelling means, or empty.
std::string SectionMeant(const std::string& lower) {
  static const struct {
    const char* name;
    const char* meant;
  } kOthers[] = {{"x64", "wx6"}, {"win64", "wx6"}, {"amd64", "wx6"}, {"x86_64", "wx6"}, {"64", "wx6"},
                 {"x86", "win"}, {"win32", "win"}, {"i386", "win"}, {"32", "win"},
                 {"windows", "default"}, {"all", "default"}, {"common", "default"}};
  for (const auto& o : kOthers) {
    if (lower == o.name) return o.meant;
  }
  for (const char* known : {"wx6", "win", "default", "properties"}) {
    const std::size_t d = Distance(lower, known);
    if (d > 0 && d <= 2 && d < std::string(known).size() - 1) return known;
  }
  return std::string();
}

// Whether the named section i (from 1) is the first of its name: the one the reader reads.
bool FirstOfName(const Ini::Document& doc, std::size_t i) {
  for (std::size_t j = 1; j < i; ++j) {
    if (Lower(doc[j].name) == Lower(doc[i].name)) return false;
  }
  return i > 0;
}

// The sections whose keys the launcher reads: the first [properties] and the first of
// each launch section; calls each with its index.
template <typename Each>
void ReadSections(const KitFile& kit, Each each) {
  for (std::size_t i = 1; i < kit.doc.size(); ++i) {
    const std::string name = Lower(kit.doc[i].name);
    if (FirstOfName(kit.doc, i) && (name == "properties" || LaunchSection(name))) each(i, kit.doc[i]);
  }
}

// Whether key j of a section is listed and no earlier key of the section has its name.
// A key meant as a comment ("#...") is never read, and nothing is suggested for it.
bool FirstKeyOfName(const Ini::Section& s, std::size_t j) {
  const Ini::Key& k = s.keys[j];
  if (!Listed(k) || k.name[0] == '#') return false;
  return std::none_of(s.keys.begin(), s.keys.begin() + static_cast<std::ptrdiff_t>(j),
                      [&](const Ini::Key& o) { return Listed(o) && Lower(o.name) == Lower(k.name); });
}

}  // namespace

bool IsLaunchKey(const std::string& key) {
  static const char* const kKeys[] = {"startdir",  "launchercmd", "launcherargs", "classpath", "mainclass",
                                      "norunwith", "id"};
  const std::string lower = Lower(key);
  for (const char* k : kKeys) {
    if (lower == k) return true;
  }
  return MemberIndex(key, "javaargs_") > 0 || MemberIndex(key, "addtlargs_") > 0 ||
         (lower.rfind("norunwith_display_", 0) == 0 && lower.size() > 18);
}

std::string NearestKey(const std::string& key) {
  const std::string lower = Lower(key);
  std::size_t cut = lower.find_last_not_of("0123456789");
  std::string number = cut == std::string::npos || cut + 1 == lower.size() ? "1" : lower.substr(cut + 1);
  // A member's number as the launcher writes it: no leading zeros, and from 1.
  number.erase(0, std::min(number.find_first_not_of('0'), number.size()));
  if (number.empty()) number = "1";
  const std::string known[] = {"startdir",  "launchercmd",        "launcherargs",
                               "Classpath", "MainClass",          "norunwith",
                               "id",        "JavaArgs_" + number, "AddtlArgs_" + number};
  std::string best;
  std::size_t bestDistance = 3;
  for (const std::string& k : known) {
    std::size_t d = Distance(lower, Lower(k));
    if (d < bestDistance && d * 2 < k.size()) {
      best = k;
      bestDistance = d;
    }
  }
  if (best.empty() && lower.rfind("norunwith_display", 0) == 0) best = "norunwith_display_<id>";
  return best;
}

// Lines that look like a section header but are not one ("wx6]"): read as keys.
void SectionMalformed(const CheckInput& in, Findings& out) {
  for (const Ini::Section& s : in.kit.doc) {
    for (const Ini::Key& k : s.keys) {
      if (k.hasValue || k.name.empty()) continue;
      const bool open = k.name[0] == '[', close = k.name.back() == ']';
      if (!open && !close) continue;
      std::string meant = k.name;
      if (open) meant.erase(0, 1);
      if (!meant.empty() && meant.back() == ']') meant.pop_back();
      out.AddAt("Line " + std::to_string(k.line) + " (" + k.name + ") looks like a section header but is not one: " +
                    "the keys after it stay in " + (s.name.empty() ? std::string("no section") : "[" + s.name + "]") +
                    ".",
                s.name, "", k.line, "write it as [" + Mbcs::Trim(meant) + "]");
    }
  }
}

void KeysBeforeFirstSection(const CheckInput& in, Findings& out) {
  if (in.kit.doc.empty()) return;
  const std::vector<Ini::Key>& keys = in.kit.doc[0].keys;
  const auto first = std::find_if(keys.begin(), keys.end(), Listed);
  if (first == keys.end()) return;
  out.At(0);
  out.Add("Keys before the first section are never read.", "", "").line = first->line;
}

void DuplicateSection(const CheckInput& in, Findings& out) {
  const Ini::Document& doc = in.kit.doc;
  for (std::size_t i = 1; i < doc.size(); ++i) {
    if (FirstOfName(doc, i)) continue;
    const Ini::Section& s = doc[i];
    out.At(i);
    out.AddAt("Section [" + s.name + "] appears again: only the first one is read.", s.name, "", s.line,
              "move its keys into the first [" + s.name + "] at line " + std::to_string(LineOf(in.kit, s.name, "")));
  }
}

void UnknownSection(const CheckInput& in, Findings& out) {
  const Ini::Document& doc = in.kit.doc;
  for (std::size_t i = 1; i < doc.size(); ++i) {
    const Ini::Section& s = doc[i];
    const std::string name = Lower(s.name);
    if (!FirstOfName(doc, i) || LaunchSection(name) || name == "properties") continue;
    const std::string near = SectionMeant(name);
    out.At(i);
    Finding& f = out.Add(
        "Section [" + s.name + "] is never read" + (near.empty() ? "." : " (did you mean [" + near + "]?)."), s.name);
    const bool there =
        std::any_of(doc.begin(), doc.end(), [&](const Ini::Section& o) { return Lower(o.name) == near; });
    if (near.empty()) {
      f.fix = "name a section the launcher reads: [wx6] (64-bit systems), [win] (32-bit), [default] or [properties]";
    } else if (there) {
      f.fix = "move its keys into [" + near + "] at line " + std::to_string(LineOf(in.kit, near, ""));
    } else {
      f.fix = "rename the section [" + near + "]";
      f.editLine = s.line;
      f.editText = "[" + near + "]";
    }
  }
}

void DuplicateKey(const CheckInput& in, Findings& out) {
  ReadSections(in.kit, [&](std::size_t i, const Ini::Section& s) {
    for (std::size_t j = 0; j < s.keys.size(); ++j) {
      const Ini::Key& k = s.keys[j];
      if (!Listed(k) || k.name[0] == '#' || FirstKeyOfName(s, j)) continue;
      out.At(i, j + 1);
      out.AddAt(k.name + " is set twice in [" + s.name + "]: the first one counts.", s.name, k.name, k.line,
                "remove one of them");
    }
  });
}

namespace {

// Whether a key of the name is set in the section besides k.
bool SetBesides(const Ini::Section& s, const Ini::Key& k, const std::string& name) {
  return std::any_of(s.keys.begin(), s.keys.end(),
                     [&](const Ini::Key& o) { return Listed(o) && &o != &k && Lower(o.name) == Lower(name); });
}

// The key a misspelt one means; a series member is renamed to a number the series reads:
// its own when that is free and follows the members set, else the first one free.
std::string KeyMeant(const Ini::Section& s, const Ini::Key& k) {
  std::string near = NearestKey(k.name);
  for (const char* prefix : {"JavaArgs_", "AddtlArgs_"}) {
    const int n = MemberIndex(near, Lower(prefix));
    if (n <= 0) continue;
    int first = 1;
    while (SetBesides(s, k, prefix + std::to_string(first))) ++first;
    if (SetBesides(s, k, near) || n > first) near = prefix + std::to_string(first);
  }
  return near;
}

void AddUnknownKey(Findings& out, const Ini::Section& s, const Ini::Key& k) {
  const std::string near = KeyMeant(s, k);
  std::string fix;
  std::string edit;
  if (near.empty() || near.find('<') != std::string::npos) {
    fix = "remove it, or name a key the launcher reads (kits.md, \"Every key\")";
  } else if (SetBesides(s, k, near)) {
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
  Finding& f = out.AddAt(k.name + " in [" + s.name + "] is never read by the launcher" +
                             (near.empty() || fix.rfind("remove it,", 0) == 0 ? "." : " (did you mean " + near + "?)."),
                         s.name, k.name, k.line, fix);
  if (!edit.empty()) {
    f.editLine = k.line;
    f.editText = edit;
  }
}

}  // namespace

void UnknownKey(const CheckInput& in, Findings& out) {
  ReadSections(in.kit, [&](std::size_t i, const Ini::Section& s) {
    if (!LaunchSection(Lower(s.name))) return;
    for (std::size_t j = 0; j < s.keys.size(); ++j) {
      const Ini::Key& k = s.keys[j];
      if (!FirstKeyOfName(s, j) || IsLaunchKey(k.name)) continue;
      out.At(i, j + 1);
      AddUnknownKey(out, s, k);
    }
  });
}

}  // namespace KitCheck
