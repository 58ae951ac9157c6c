// The checks of quotes and blanks in the command's keys: blanks that split one meant
// argument, and quotes that read otherwise than they look.
#include <cstring>

#include "env/mbcs.h"
#include "kitcheck/checks.h"

namespace KitCheck {

namespace {

// Walks a text as the rules that split a command line read it (a quote after an odd run of
// backslashes is literal): for each character but a backslash, calls each(i, quoted,
// escaped) with whether a quote is open before it and whether an odd run of backslashes
// stands before it, until each returns true. Whether a quote is open where it stopped.
template <typename Each>
bool WalkQuotes(const std::string& text, Each each) {
  bool quoted = false;
  std::size_t backslashes = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++backslashes;
      continue;
    }
    const bool escaped = backslashes % 2 == 1;
    backslashes = 0;
    if (each(i, quoted, escaped)) return quoted;
    if (text[i] == '"' && !escaped) quoted = !quoted;
  }
  return quoted;
}

}  // namespace

bool EndsInsideQuotes(const std::string& text) {
  return WalkQuotes(text, [](std::size_t, bool, bool) { return false; });
}

namespace {

// Whether a key's value goes into the child's command line.
bool CommandKey(const std::string& key) {
  const std::string lower = Lower(key);
  return lower == "launchercmd" || lower == "launcherargs" || lower == "classpath" || lower == "mainclass" ||
         MemberIndex(key, "javaargs_") > 0 || MemberIndex(key, "addtlargs_") > 0;
}

// Calls each with the look-ups of the command's keys that have a value, and their index.
template <typename Each>
void CommandValues(const CheckInput& in, Each each) {
  const std::vector<KeyUse>& keys = in.report.keys;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const KeyUse& k = keys[i];
    if (CommandKey(k.key) && !k.value.empty() && k.value != " ") each(i, k);
  }
}

// The position of a blank outside double quotes, from `from` on; npos when none.
std::size_t UnquotedBlank(const std::string& text, std::size_t from = 0) {
  std::size_t found = std::string::npos;
  WalkQuotes(text, [&](std::size_t i, bool quoted, bool) {
    if (i >= from && !quoted && (text[i] == ' ' || text[i] == '\t')) found = i;
    return found != std::string::npos;
  });
  return found;
}

bool LooksLikePath(const std::string& word) {
  return word.find_first_of("/\\") != std::string::npos || Lower(word).find(".jar") != std::string::npos;
}

// A "\"" that the child's runtime reads as a literal quote where the text looks like it
// closes a quoted part: a quote after a backslash, with a blank or the end after it.
bool BackslashBeforeClosingQuote(const std::string& text) {
  bool found = false;
  WalkQuotes(text, [&](std::size_t i, bool quoted, bool escaped) {
    const bool closingLook = i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == '\t';
    found = text[i] == '"' && quoted && escaped && closingLook;
    return found;
  });
  return found;
}

// The fix of a value the reader took its quotes off: launchercmd is quoted by the launcher;
// a value without blanks loses nothing; one with blanks meant as one argument keeps a pair
// of double quotes inside the pair the reader takes. The edit's text in *edit.
std::string UnquotedFix(const KeyUse& k, std::string* edit) {
  const std::string& v = k.value;
  const bool launcherCmd = Lower(k.key) == "launchercmd";
  const bool keepOne = !launcherCmd && v.find_first_of(" \t") != std::string::npos;
  *edit = keepOne ? k.key + "=\"\"" + v + "\"\"" : k.key + "=" + v;
  if (keepOne) {
    return "put the value in two pairs of double quotes, one for the reader and one that reaches the child as one "
           "argument: " + *edit;
  }
  return launcherCmd ? "leave the quotes out (the launcher quotes the program itself): " + *edit
                     : "leave the quotes out: " + *edit;
}

}  // namespace

// The profile reader takes one pair of quotes around the whole value off.
void QuotesRemoved(const CheckInput& in, Findings& out) {
  CommandValues(in, [&](std::size_t i, const KeyUse& k) {
    const std::string section = SectionOf(k);
    const std::string& v = k.value;
    const Ini::Key* written = DocKey(in.kit, section, k.key);
    const std::string raw = written ? written->value : std::string();
    // A value still wrapped in double quotes once the pair is off was written so on purpose.
    const bool pairLeft = v.size() > 1 && v[0] == '"' && v.back() == '"';
    if (raw.size() < 2 || (raw[0] != '"' && raw[0] != '\'') || raw.back() != raw[0] || pairLeft ||
        k.source.rfind("option", 0) == 0)
      return;
    out.At(i);
    Finding& f = out.Add(k.key + " is written in quotes (" + raw + "): the profile reader takes the outer pair off, " +
                             "so the launcher reads " + v + ".",
                         section, k.key);
    std::string edit;
    f.fix = UnquotedFix(k, &edit);
    if (written) {
      f.editLine = written->line;
      f.editText = edit;
    }
  });
}

void BackslashQuote(const CheckInput& in, Findings& out) {
  CommandValues(in, [&](std::size_t i, const KeyUse& k) {
    if (!BackslashBeforeClosingQuote(k.value)) return;
    out.At(i);
    out.Add(k.key + " has a backslash before a closing quote (" + k.value +
                "): the child's runtime reads \\\" as a literal quote, so the quoted part runs on into the rest "
                "of the command line.",
            SectionOf(k), k.key);
  });
}

// launcherargs has a check of its own.
void KeyQuoteOpen(const CheckInput& in, Findings& out) {
  CommandValues(in, [&](std::size_t i, const KeyUse& k) {
    if (BackslashBeforeClosingQuote(k.value) || !EndsInsideQuotes(k.value) || Lower(k.key) == "launcherargs") return;
    out.At(i);
    out.Add(k.key + " leaves a double quote open: the child's runtime joins everything after it into one "
                    "argument.",
            SectionOf(k), k.key)
        .fix = "close the quote in " + k.key;
  });
}

void LauncherCmdQuoted(const CheckInput& in, Findings& out) {
  CommandValues(in, [&](std::size_t i, const KeyUse& k) {
    if (Lower(k.key) != "launchercmd" || k.value.find('"') == std::string::npos) return;
    out.At(i);
    out.Add("launchercmd holds quotes: the launcher puts the program in quotes itself, so quotes of its own "
            "break the program's name.",
            SectionOf(k), k.key);
  });
}

namespace {

// Where a -cp/-classpath/--class-path/-jar option of a value starts and its operand starts;
// false when the value has none.
bool OperandOf(const std::string& v, std::size_t* at, std::size_t* operand) {
  const std::string lower = Lower(v);
  for (const char* option : {"-cp ", "-classpath ", "--class-path ", "-jar "}) {
    const std::size_t found = lower.rfind(option, 0) == 0 ? 0 : Mbcs::Find(lower, std::string(" ") + option);
    if (found == std::string::npos) continue;
    *at = found;
    *operand = Mbcs::Find(lower, option, found) + std::strlen(option);
    return true;
  }
  return false;
}

// The end of an operand that runs on past an unquoted blank into a word that looks like
// the rest of its path; npos when the blank ends it.
std::size_t SplitOperandEnd(const std::string& v, std::size_t at, std::size_t operand) {
  const std::size_t blank = UnquotedBlank(v, operand);
  if (blank == std::string::npos) return std::string::npos;
  const std::size_t next = blank + 1;
  const std::size_t after = UnquotedBlank(v, next);
  const std::string word = v.substr(next, (after == std::string::npos ? v.size() : after) - next);
  const bool jar = Lower(v.substr(at, operand - at)).find("-jar") != std::string::npos;
  const bool split = jar ? Lower(v.substr(operand, blank - operand)).find(".jar") == std::string::npos &&
                               LooksLikePath(word)
                         : LooksLikePath(word) && word[0] != '-';
  if (!split) return std::string::npos;
  return after == std::string::npos ? v.size() : after;
}

}  // namespace

// A class path or -cp/-jar operand with an unquoted blank.
void OperandBlank(const CheckInput& in, Findings& out) {
  CommandValues(in, [&](std::size_t i, const KeyUse& k) {
    const std::string& v = k.value;
    std::size_t at = 0, operand = 0;
    if (!OperandOf(v, &at, &operand) || operand >= v.size() || v[operand] == '"') return;
    const std::size_t end = SplitOperandEnd(v, at, operand);
    if (end == std::string::npos) return;
    out.At(i);
    out.Add(k.key + " has a blank in the operand of " + Mbcs::Trim(v.substr(at, operand - at)) + " (" +
                v.substr(operand, end - operand) + "): the child gets it as two arguments.",
            SectionOf(k), k.key)
        .fix = k.key + "=" + v.substr(0, operand) + "\"" + v.substr(operand, end - operand) + "\"" + v.substr(end);
  });
}

// A program named by launcherargs with an unquoted blank in its path.
void ProgramPathBlank(const CheckInput& in, Findings& out) {
  const KeyUse* args = KeyOf(in.report, "launcherargs");
  const KeyUse* cmd = KeyOf(in.report, "launchercmd");
  if (!args || (cmd && !cmd->value.empty()) || args->value.empty() || args->value[0] == '"') return;
  const std::string& v = args->value;
  const std::size_t blank = UnquotedBlank(v);
  if (blank == std::string::npos || !LooksLikePath(v.substr(0, blank))) return;
  for (std::size_t b = UnquotedBlank(v, blank + 1);; b = UnquotedBlank(v, b + 1)) {
    const std::string prefix = v.substr(0, b == std::string::npos ? v.size() : b);
    const std::string tail = Lower(prefix.size() > 4 ? prefix.substr(prefix.size() - 4) : prefix);
    if (tail == ".exe" || in.recorder.Look(in.recorder.Full(prefix)) == Recorder::Seen::kFile) {
      out.Add("The program path in launcherargs has a blank without quotes (" + prefix +
                  "): it is split there, and the program is looked for as " + v.substr(0, blank) + ".",
              SectionOf(*args), "launcherargs")
          .fix = "launcherargs=\"" + prefix + "\"" + v.substr(prefix.size());
      return;
    }
    if (b == std::string::npos) return;
  }
}

}  // namespace KitCheck
