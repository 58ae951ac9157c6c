/*
 * Turns a finished Report into one string in the format asked for, leaving the report unchanged.
 * FormatReport picks the writer. JSON and SARIF go through the Json builder, which places commas
 * and indentation as long as each Open is met by its Close; the text form goes through Text, which
 * lines up labels, values and sources. The GCC, GitHub and SARIF writers cover the findings and
 * share PlaceOf for the location and Said for the message, so a finding reads alike in all three.
 * Each call builds its own output, so nothing carries over from one report to the next.
 */
#include "kitcheck/output.h"

#include <cctype>
#include <cstdio>
#include <sstream>
#include <vector>

#include "env/host_env.h"
#include "env/host_rules.h"
#include "kitcheck/codes.h"
#include "log/logger.h"

namespace KitCheck {

// ---- JSON

namespace {

// The length of the UTF-8 sequence that starts at i, 0 when the bytes there are none.
std::size_t Utf8Length(const std::string& s, std::size_t i) {
  // The caller must pass an i inside the text. The unsigned copy matters: a plain char may be
  // negative, and the shifts below would then not give the lead byte's top bits.
  const unsigned char c = static_cast<unsigned char>(s[i]);
  // The top bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is 14,
  // so three. A continuation byte such as 0x82 fits no case and gives 0.
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  // Checked before the loop reads on: a text that ends after E2 82 asks for three bytes, has two,
  // and counts as no sequence.
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return 0;
  }
  return n;
}

// Builds indented JSON by chained calls. The caller names the bracket in both Open and Close and
// must pair them, as nothing here remembers which kind is open. An empty key writes an array
// element, a non-empty one an object member.
class Json {
 public:
  // Key runs before first_ and depth_ change, so the comma and indentation belong to the enclosing
  // container; only then does the new one start, empty and one level deeper.
  Json& Open(const std::string& key, char bracket) {
    Key(key);
    out_ << bracket;
    first_ = true;
    ++depth_;
    return *this;
  }
  // The depth drops first, so the bracket lines up with the line that opened it. An empty
  // container gets no line break and stays "[]" or "{}". Afterwards first_ is false whatever was
  // inside, because the closed container is itself an entry of its parent and the next one needs a
  // comma.
  Json& Close(char bracket) {
    --depth_;
    if (!first_) Newline();
    out_ << bracket;
    first_ = false;
    return *this;
  }
  Json& Str(const std::string& key, const std::string& value) {
    Key(key);
    out_ << JsonString(value);
    return *this;
  }
  Json& Num(const std::string& key, long long value) {
    Key(key);
    out_ << value;
    return *this;
  }
  Json& Bool(const std::string& key, bool value) {
    Key(key);
    out_ << (value ? "true" : "false");
    return *this;
  }
  Json& Null(const std::string& key) {
    Key(key);
    out_ << "null";
    return *this;
  }
  // The parameter type is qualified because inside this class the plain name Sourced means this
  // method.
  Json& Sourced(const std::string& key, const KitCheck::Sourced& s) {
    return Open(key, '{').Str("value", s.value).Str("source", s.source).Close('}');
  }
  std::string Text() const { return out_.str() + "\n"; }

 private:
  // Starts a member (key not empty) or an element of an array (key empty).
  void Key(const std::string& key) {
    if (!first_) out_ << ",";
    first_ = false;
    // At depth 0 there is no line break, so the document starts with its bracket and not with an
    // empty line.
    if (depth_ > 0) Newline();
    if (!key.empty()) out_ << JsonString(key) << ": ";
  }
  void Newline() { out_ << "\n" << std::string(2 * depth_, ' '); }

  std::ostringstream out_;
  // True while the innermost open container has no entry yet. One flag is enough for all levels:
  // when a container closes, its parent is known to hold at least that one.
  bool first_ = true;
  int depth_ = 0;
};

}  // namespace

// Walks the text by bytes but copies a whole UTF-8 sequence at once. An empty text gives a pair of
// quotes.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Room for the longest escape, a backslash, "u" and four digits, plus the terminating null. As
    // c is at most 0xff, %04x never writes more than four digits.
    char buf[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else if (c >= 0x80) {
      std::size_t n = Utf8Length(text, i);
      if (n == 0) {
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      } else {
        out += text.substr(i, n);
        // i already stands behind the sequence here; falling through to the ++i below would drop
        // the byte that follows.
        i += n;
        continue;
      }
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  return out + "\"";
}

namespace {
// "INFO" for the log's "INFO:".
std::string LevelName(Logger::Level level) {
  // Cuts the colon only where there is one, so a level text without it passes through whole.
  const std::string text = Logger::LevelText(level);
  return !text.empty() && text.back() == ':' ? text.substr(0, text.size() - 1) : text;
}
}  // namespace

// Members appear in the order of these calls. Null marks what is not known or does not apply,
// while an empty string is a value that is empty; a reader of the JSON can tell the two apart, so
// keep that difference when adding members.
std::string JsonReport(const Report& r) {
  Json j;
  j.Open("", '{');
  j.Num("kitcheck", 1).Str("host", r.host).Bool("otherHost", r.foreign);
  if (r.codePage != 0) {
    j.Num("codePage", r.codePage);
  } else {
    j.Null("codePage");
  }
  j.Open("launcher", '{').Str("value", r.launcher.value).Str("source", r.launcher.source);
  j.Bool("cut", r.launcherCut).Close('}');
  j.Sourced("applicationName", r.applicationName);
  j.Open("propertiesFile", '{').Str("value", r.propertiesFile.value).Str("source", r.propertiesFile.source);
  j.Bool("found", r.propertiesFound).Close('}');
  j.Sourced("platform", r.platform).Str("section", r.section);
  j.Sourced("dataLocation", r.dataLocation).Sourced("logFile", r.logFile);
  j.Open("tempLocation", '{').Str("value", r.tempLocation.value).Str("source", r.tempLocation.source);
  j.Bool("created", r.tempCreated).Close('}');

  j.Str("commandText", r.commandText);
  j.Open("options", '[');
  for (const OptionUse& o : r.options) {
    j.Open("", '{').Str("option", o.option).Num("at", static_cast<long long>(o.at)).Bool("cut", o.cut);
    // An option whose value was read and is empty gives "", one whose value was not read gives
    // null.
    if (o.valueRead) {
      j.Str("value", o.value);
    } else {
      j.Null("value");
    }
    j.Bool("override", o.override).Close('}');
  }
  j.Close(']');
  if (r.remainingKnown) {
    j.Str("remainingText", r.remainingText);
  } else {
    j.Null("remainingText");
  }
  j.Open("remainingPlaceholders", '[');
  for (const PlaceholderUse& p : r.remainingPlaceholders) {
    j.Open("", '{').Str("name", p.name).Str("value", p.value).Str("from", p.from).Close('}');
  }
  j.Close(']');

  j.Open("keys", '[');
  for (const KeyUse& k : r.keys) {
    j.Open("", '{').Str("key", k.key).Str("value", k.value).Str("written", k.raw).Str("source", k.source);
    j.Open("placeholders", '[');
    for (const PlaceholderUse& p : k.placeholders) {
      j.Open("", '{').Str("name", p.name).Str("value", p.value).Str("from", p.from).Close('}');
    }
    j.Close(']').Close('}');
  }
  j.Close(']');
  j.Open("properties", '[');
  for (const PropertyUse& p : r.properties) {
    j.Open("", '{').Str("name", p.name).Str("value", p.value).Str("from", p.from).Close('}');
  }
  j.Close(']');
  j.Str("masterFile", r.masterFile);

  j.Sourced("workingDirectory", r.workingDir);
  j.Open("exclusion", '{').Str("id", r.id).Str("idDisplay", r.idDisplay).Str("norunwith", r.norunwith);
  j.Open("identities", '[');
  for (const IdentityUse& u : r.exclusion) {
    j.Open("", '{').Str("identity", u.identity).Str("display", u.display).Str("mutex", u.mutex);
    j.Str("state", u.state).Close('}');
  }
  j.Close(']').Str("ownMutex", r.ownMutex).Close('}');

  // The key "child" is present either way: an object when the child starts, null when the run
  // stops before it.
  if (r.childStarts) {
    j.Open("child", '{').Str("way", r.runWay).Str("why", r.runWhy).Str("commandLine", r.commandLine);
    j.Num("length", static_cast<long long>(r.commandLength))
        .Num("limit", static_cast<long long>(r.commandLimit));
    j.Str("program", r.program).Open("argv", '[');
    // The empty key makes each argument a bare array element; a key here would put a member inside
    // an array and break the JSON.
    for (const std::string& a : r.argv) j.Str("", a);
    j.Close(']').Bool("showWindow", r.showWindow).Str("workingDirectory", r.childDir);
    j.Open("notChecked", '[');
    for (const std::string& n : r.notChecked) j.Str("", n);
    j.Close(']').Close('}');
  } else {
    j.Null("child");
  }

  j.Open("cleanup", '{');
  // Without a script both members are null, but "why" and "note" below are still written, so the
  // reason for having none is kept.
  if (r.cleanupScript.empty()) {
    j.Null("script").Null("text");
  } else {
    j.Str("script", r.cleanupScript).Str("text", r.cleanupText);
  }
  j.Str("why", r.cleanupWhy).Str("note", r.cleanupNote).Close('}');

  j.Open("effects", '[');
  for (const Effect& e : r.effects) {
    j.Open("", '{').Str("effect", e.what).Str("target", e.target).Str("result", e.result).Close('}');
  }
  j.Close(']');
  j.Open("messages", '[');
  for (const std::string& m : r.messages) j.Str("", m);
  j.Close(']');
  j.Open("standardError", '[');
  for (const std::string& line : r.errorLines) j.Str("", line);
  j.Close(']');

  j.Open("log", '{').Str("file", r.logFile.value).Bool("header", r.logHeader);
  // The number of entries that come before the child's run. The entries themselves are one
  // unbroken array, so a reader needs this number to split it.
  j.Num("beforeChild", static_cast<long long>(r.logBeforeChild)).Open("entries", '[');
  for (const LogEntry& e : r.log) {
    j.Open("", '{').Str("level", LevelName(e.level)).Str("scope", e.scope).Str("value", e.value).Close('}');
  }
  j.Close(']').Close('}');

  j.Open("findings", '[');
  for (const Finding& f : r.findings) {
    j.Open("", '{').Str("code", f.code).Str("severity", f.severity).Str("message", f.message);
    j.Str("file", f.file);
    if (f.line != 0) {
      j.Num("line", static_cast<long long>(f.line));
    } else {
      j.Null("line");
    }
    j.Str("section", f.section).Str("key", f.key).Str("argument", f.argument).Str("fix", f.fix);
    j.Num("count", static_cast<long long>(f.count)).Close('}');
  }
  j.Close(']');
  j.Open("status", '{');
  // The status is then the child's own and has no number here; "meaning" says so in words.
  if (r.statusIsChilds) {
    j.Null("value");
  } else {
    j.Num("value", r.status);
  }
  j.Str("meaning", r.statusMeaning).Close('}');
  j.Num("exitCode", r.exitCode);
  j.Close('}');
  return j.Text();
}

// ---- Text

namespace {

// Collects titled blocks of aligned rows. A title starts at the margin and the rows below it are
// indented by two spaces.
class Text {
 public:
  // The stream's position tells whether anything was written before, so blocks are parted by an
  // empty line and the first one has none above it.
  void Block(const std::string& title) { out_ << (out_.tellp() > 0 ? "\n" : "") << title << "\n"; }
  // A line of the block: label, value, and where the value came from.
  void Row(const std::string& label, const std::string& value, const std::string& source = "") {
    std::string line = "  " + label;
    // Pads the label to 20 characters, so "launcher" with 8 gets 12 spaces. A label of 20 or more
    // still gets one space, which keeps it apart from its value.
    line += std::string(label.size() < 20 ? 20 - label.size() : 1, ' ');
    line += value;
    if (!source.empty()) {
      // The source starts at character 70 where the line is short enough, and otherwise two spaces
      // after the value. Line lengths include the two spaces of indentation.
      line += std::string(line.size() < 70 ? 70 - line.size() : 2, ' ');
      line += "<- " + source;
    }
    out_ << line << "\n";
  }
  void Plain(const std::string& line) { out_ << "  " << line << "\n"; }
  std::string Str() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

// Makes values visible that would print as nothing: an empty one, and a single space, which stands
// for a setting that is present but empty.
std::string Shown(const std::string& value) {
  return value.empty() ? "(empty)" : value == " " ? "\" \" (present, empty)" : value;
}

}  // namespace

// Follows the order of the launcher's decisions. Rows with an empty label continue the row above
// them, and blocks with nothing to tell, such as launch keys or the property list, are left out.
std::string TextReport(const Report& r) {
  Text t;
  t.Block("kitcheck: the launcher's decisions for this start, by the " + r.host + " rules" +
          (r.foreign ? " (another host's: paths as Wine shows them, its machine state unseen)" : "") +
          (r.codePage != 0 ? ", code page " + std::to_string(r.codePage) : "") + "; nothing is done");

  t.Block("Launcher");
  t.Row("launcher", r.launcher.value, r.launcher.source);
  if (r.launcherCut)
    t.Row("", "cut by the system to " + std::to_string(Host::kWindowsModulePathBuffer - 1) + " characters");
  t.Row("application name", r.applicationName.value, r.applicationName.source);
  t.Row("properties file", r.propertiesFile.value + (r.propertiesFound ? "" : "  (missing)"),
        r.propertiesFile.source);

  t.Block("Platform and locations");
  t.Row("platform", Shown(r.platform.value), r.platform.source);
  if (!r.section.empty()) t.Row("section", "[" + r.section + "], falling back to [default]");
  t.Row("data location", Shown(r.dataLocation.value), r.dataLocation.source);
  t.Row("log file", Shown(r.logFile.value), r.logFile.source);
  t.Row("temporary folder", Shown(r.tempLocation.value) + (r.tempCreated ? "  (would be created)" : ""),
        r.tempLocation.source);

  t.Block("Options");
  t.Row("command text", Shown(r.commandText), "the arguments joined");
  for (const OptionUse& o : r.options) {
    // Gives text such as: at 12, cut, value "x". The value part is missing when none was read and
    // says (none) when the value read was empty.
    std::string what = "at " + std::to_string(o.at) + ", " + (o.cut ? "cut" : "left");
    if (o.valueRead) what += ", value " + (o.value.empty() ? std::string("(none)") : "\"" + o.value + "\"");
    t.Row(o.option, what, o.override ? "setting override" : "launcher option");
  }
  t.Row("remaining text", r.remainingKnown ? r.remainingText : "(not reached)", "passed to the child");
  for (const PlaceholderUse& p : r.remainingPlaceholders) {
    t.Row("", "<" + p.name + "> = " + p.value, "property entry (" + p.from + ")");
  }

  if (!r.keys.empty()) {
    t.Block("Launch keys, in the order the launcher reads them");
    for (const KeyUse& k : r.keys) {
      // A key written but read as empty: its expansion passed the bound.
      const std::string value = !k.value.empty() ? Shown(k.value)
                                : k.raw.empty()  ? "(set nowhere)"
                                                 : "(none: its expansion passes the bound)";
      t.Row(k.key, value, k.raw.empty() ? "" : k.source);
      // The written form gets its own row only where expansion changed it; repeating an unchanged
      // value would add nothing.
      if (k.raw != k.value && !k.raw.empty()) t.Row("", "written " + k.raw);
      for (const PlaceholderUse& p : k.placeholders) {
        t.Row("", "<" + p.name + "> = " + p.value, "property entry (" + p.from + ")");
      }
    }
  }
  if (!r.properties.empty()) {
    t.Block("Property list, in the order placeholders are replaced");
    if (!r.masterFile.empty()) t.Row("master file", r.masterFile, "MASTERPROP");
    for (const PropertyUse& p : r.properties) t.Row(p.name, Shown(p.value), p.from);
  }

  t.Block("Working directory");
  t.Row("directory", r.workingDir.value, r.workingDir.source);

  // Both conditions are needed: without a section or without a properties file the whole block is
  // left out.
  if (!r.section.empty() && r.propertiesFound) {
    t.Block("Run exclusion");
    t.Row("id", Shown(r.id), r.idDisplay.empty() ? "no display name" : "shown as " + r.idDisplay);
    t.Row("norunwith", Shown(r.norunwith));
    for (const IdentityUse& u : r.exclusion) {
      t.Row(u.identity, u.state, u.display.empty() ? "no display name" : "shown as " + u.display);
    }
    if (!r.ownMutex.empty()) t.Row("own mutex", r.ownMutex, "held while the child runs");
  }

  t.Block("Child");
  if (!r.childStarts) {
    t.Plain("none: the run stops before the child");
  } else {
    t.Row("run way", r.runWay, r.runWhy);
    t.Row("command line", r.commandLine);
    t.Row("length", std::to_string(r.commandLength) + " of at most " + std::to_string(r.commandLimit));
    t.Row("working directory", r.childDir);
    for (const std::string& n : r.notChecked) t.Row("not checked", n);
    if (r.showWindow) t.Row("window", "shown", "the launcher command ended with javaw.exe");
    for (std::size_t i = 0; i < r.argv.size(); ++i) {
      t.Row("argv[" + std::to_string(i) + "]", r.argv[i],
            i == 0 ? (r.host == "windows" ? "as the child's C runtime splits the line"
                                          : "split by the Windows rules, as the launcher hands it to exec")
                   : "");
    }
  }

  t.Block("Clean-up script");
  if (r.cleanupScript.empty()) {
    t.Plain(r.cleanupWhy);
  } else {
    t.Row("script", r.cleanupScript, r.cleanupWhy);
    if (!r.cleanupNote.empty()) t.Row("note", r.cleanupNote);
    // Splits the script at line feeds and drops a carriage return before each, so a script with
    // Windows line ends prints without stray control characters. Empty lines in the script stay as
    // rows.
    std::istringstream lines(r.cleanupText);
    std::string line;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      t.Row("", line);
    }
  }

  t.Block("What the launcher would do (kitcheck does none of it)");
  for (const Effect& e : r.effects) t.Row(e.what, e.target, e.result);

  t.Block("Log entries" + std::string(r.logHeader ? ", after the header" : " (no header)"));
  // Runs one step past the last entry so that the marker can also come after all of them: with 3
  // entries and logBeforeChild 3 it is printed at i = 3, where the check on i below keeps the log
  // from being read out of range.
  for (std::size_t i = 0; i <= r.log.size(); ++i) {
    if (r.childStarts && i == r.logBeforeChild) t.Plain("--- the child runs here ---");
    if (i < r.log.size()) {
      t.Plain(Logger::LevelText(r.log[i].level) + std::string(" ") + r.log[i].scope + "=" + r.log[i].value);
    }
  }

  t.Block("Findings");
  if (r.findings.empty()) t.Plain("none");
  for (const Finding& f : r.findings) {
    std::string where;
    if (!f.section.empty()) where += "[" + f.section + "] ";
    if (!f.key.empty()) where += f.key + " ";
    if (!f.argument.empty() && f.key.empty()) where += "argument " + f.argument + " ";
    if (!f.file.empty() && f.line != 0) where = f.file + ":" + std::to_string(f.line) + " " + where;
    std::string text = f.severity + " " + f.code + ": " + (where.empty() ? "" : where + "- ") + f.message;
    if (f.count > 1) text += " (" + std::to_string(f.count) + " times)";
    t.Plain(text);
    if (!f.fix.empty()) t.Plain("    fix: " + f.fix);
  }

  t.Block("Status");
  if (r.statusIsChilds) {
    t.Row("status", r.statusMeaning);
  } else {
    t.Row("status", std::to_string(r.status), r.statusMeaning);
  }
  for (const std::string& line : r.errorLines) t.Row("standard error", line, "the launcher's console line");
  t.Row("kitcheck", "exit status " + std::to_string(r.exitCode));
  return t.Str();
}

// ---- Formats for other tools

namespace {

// Where a finding is: the file and line it is about, the file alone where it names no line,
// the launcher for an argument or the whole start; files in the notation LAUNCHER was given.
struct Place {
  std::string file;
  std::size_t line = 0;
};

// An argument takes precedence over a file, since the launcher is the place to show for it. The
// properties file is recognised by comparing with the resolved path in the report and is then
// replaced by the notation the user gave; a finding in another file keeps its path as it is.
Place PlaceOf(const Report& r, const Finding& f) {
  if (!f.argument.empty() || f.file.empty()) return {r.launcherGiven, 0};
  return {f.file == r.propertiesFile.value ? r.propertiesGiven : f.file, f.line};
}

// The message with its count and its fix, on one line.
std::string Said(const Finding& f) {
  std::string text = f.message;
  if (f.count > 1) text += " (" + std::to_string(f.count) + " times)";
  if (!f.fix.empty()) text += " (fix: " + f.fix + ")";
  // Done last, so line breaks from the fix are covered as well as those from the message. The GCC
  // form needs this, as it has one line for each finding.
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// "error", "warning", "note": the levels of compilers and of SARIF.
const char* NoteLevel(const std::string& severity) {
  // Whatever is neither error nor warning becomes a note, "info" included.
  return severity == "error" ? "error" : severity == "warning" ? "warning" : "note";
}

// A workflow command's text: its data escapes %, CR and LF; a property also : and ,.
std::string Escaped(const std::string& text, bool property) {
  std::string out;
  for (char c : text) {
    if (c == '%') {
      out += "%25";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else if (property && c == ':') {
      out += "%3A";
    } else if (property && c == ',') {
      out += "%2C";
    } else {
      out += c;
    }
  }
  return out;
}

// A path as a URI reference: absolute paths as file URIs (file:///C:/kit/setup.ini,
// file:///tmp/kit/setup.ini, file://server/share/...), relative ones relative, with "/"
// between names and every byte outside the unreserved characters written as %XX. A
// backslash separates names only in the notation of a Windows host.
std::string Uri(const std::string& path) {
  const bool windows = HostRules::Built() == HostRules::Os::kWindows;
  std::string p = path;
  // Turning backslashes into slashes first lets the tests below look for one kind of separator. On
  // other hosts a backslash is part of a name and ends up as %5C.
  if (windows) {
    for (char& c : p) {
      if (c == '\\') c = '/';
    }
  }
  std::string prefix;
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0])) && windows) {
    // The drive goes into the prefix because the loop below would write its colon as %3A.
    // C:/kit/setup.ini leaves /kit/setup.ini for the loop.
    prefix = "file:///" + p.substr(0, 2);
    p = p.substr(2);
  } else if (p.compare(0, 2, "//") == 0 && windows) {
    // Tested before the single slash: //server/share already brings the two slashes of the
    // authority, so only the scheme is put in front of it.
    prefix = "file:";
  } else if (!p.empty() && p[0] == '/') {
    prefix = "file://";
  }
  std::string out = prefix;
  // The unsigned type keeps bytes from 0x80 up non-negative, as isalnum requires, and makes %02X
  // print two digits, which is what buf has room for beside the % and the null.
  for (unsigned char c : p) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace

// Findings come out in the report's order; a report without any gives an empty string. Where there
// is a line, the column is written as 1, because a Place holds none.
std::string GccReport(const Report& r) {
  std::string out;
  for (const Finding& f : r.findings) {
    const Place at = PlaceOf(r, f);
    out += at.file + (at.line != 0 ? ":" + std::to_string(at.line) + ":1" : "") + ": " + NoteLevel(f.severity) +
           ": " + Said(f) + " [" + f.code + "]\n";
  }
  return out;
}

std::string GithubReport(const Report& r) {
  std::string out;
  for (const Finding& f : r.findings) {
    const Place at = PlaceOf(r, f);
    // Differs from NoteLevel in its last word: workflow commands say "notice" where compilers and
    // SARIF say "note".
    const char* command = f.severity == "error" ? "error" : f.severity == "warning" ? "warning" : "notice";
    out += std::string("::") + command + " file=" + Escaped(at.file, true);
    if (at.line != 0) out += ",line=" + std::to_string(at.line);
    // The title stands before the "::" and needs the stricter property escaping; the message after
    // it may keep its colons and commas.
    out += ",title=" + Escaped(f.code, true) + "::" + Escaped(Said(f), false) + "\n";
  }
  return out;
}

std::string SarifReport(const Report& r, const Tool& tool) {
  // Every code of the table, then any found that the table lacks.
  std::vector<CodeInfo> rules;
  std::size_t count = 0;
  const CodeInfo* codes = Codes(&count);
  // Copied, because codes met in the findings may be appended below while the table itself stays
  // as it is.
  rules.assign(codes, codes + count);
  for (const Finding& f : r.findings) {
    if (!FindCode(f.code)) {
      bool listed = false;
      for (const CodeInfo& c : rules) listed = listed || f.code == c.code;
      // The new entry points into the finding's own strings. They live in r, which outlasts rules,
      // so the pointers stay good to the end. The check above keeps a code that several findings
      // share from being added twice.
      if (!listed) rules.push_back({f.code.c_str(), f.severity.c_str(), ""});
    }
  }
  Json j;
  j.Open("", '{');
  j.Str("$schema", "https://json.schemastore.org/sarif-2.1.0.json").Str("version", "2.1.0");
  j.Open("runs", '[').Open("", '{');
  j.Open("tool", '{').Open("driver", '{').Str("name", "kitcheck").Str("version", tool.version);
  // Left out when there is no address, as are the helpUri members below; an empty string would be
  // no usable link.
  if (!tool.docsUrl.empty()) j.Str("informationUri", tool.docsUrl);
  j.Open("rules", '[');
  for (const CodeInfo& c : rules) {
    j.Open("", '{').Str("id", c.code);
    // A rule appended from a finding has an empty text and so gets no shortDescription.
    if (*c.text) j.Open("shortDescription", '{').Str("text", c.text).Close('}');
    j.Open("defaultConfiguration", '{').Str("level", NoteLevel(c.severity)).Close('}');
    j.Open("help", '{').Str("text", std::string("docs/kitcheck.md, section ") + c.code).Close('}');
    if (!tool.docsUrl.empty()) j.Str("helpUri", tool.docsUrl + "#" + c.code);
    j.Close('}');
  }
  j.Close(']').Close('}').Close('}');
  j.Open("results", '[');
  for (const Finding& f : r.findings) {
    // ruleIndex is the zero-based position in the "rules" array written above. That array follows
    // the order of the vector, so the vector must not be sorted or extended between the two loops.
    long long index = 0;
    while (static_cast<std::size_t>(index) < rules.size() && f.code != rules[static_cast<std::size_t>(index)].code) {
      ++index;
    }
    const Place at = PlaceOf(r, f);
    j.Open("", '{').Str("ruleId", f.code).Num("ruleIndex", index).Str("level", NoteLevel(f.severity));
    j.Open("message", '{').Str("text", Said(f)).Close('}');
    j.Open("locations", '[').Open("", '{').Open("physicalLocation", '{');
    j.Open("artifactLocation", '{').Str("uri", Uri(at.file)).Close('}');
    if (at.line != 0) j.Open("region", '{').Num("startLine", static_cast<long long>(at.line)).Close('}');
    j.Close('}').Close('}').Close(']');
    if (f.count > 1) j.Open("properties", '{').Num("count", static_cast<long long>(f.count)).Close('}');
    j.Close('}');
  }
  // Closes, from the inside out, the results array, the run, the runs array and the document.
  j.Close(']').Close('}').Close(']').Close('}');
  return j.Text();
}

// Tool is used for SARIF alone. There is no default case, so a compiler that checks switches over
// enums can point out a format added without a writer.
std::string FormatReport(const Report& report, Format format, const Tool& tool) {
  switch (format) {
    case Format::kJson:
      return JsonReport(report);
    case Format::kGcc:
      return GccReport(report);
    case Format::kGithub:
      return GithubReport(report);
    case Format::kSarif:
      return SarifReport(report, tool);
    case Format::kText:
      // Text is the form returned after the switch, which also gives the function a return on
      // every path.
      break;
  }
  return TextReport(report);
}

}  // namespace KitCheck
