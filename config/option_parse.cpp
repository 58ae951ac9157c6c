#include "config/option_parse.h"

#include <algorithm>

namespace Options {

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

// Find's search and cut; *shift tells how many characters before the option went with
// the trim, so that a value is read where it now stands.
int FindAndCut(std::string& text, const std::string& option, bool remove, std::size_t* shift,
               Watcher* watcher) {
  *shift = 0;
  std::size_t p = FindArgument(text, option);
  if (p == std::string::npos) return -1;
  if (watcher) watcher->OptionFound(option, p, remove, text);
  if (remove) {
    text.erase(p, option.size());
    std::size_t lead = 0;
    while (lead < text.size() && Mbcs::IsSpace(text[lead])) ++lead;
    *shift = std::min(lead, p);
    text = Mbcs::Trim(text);
  }
  return static_cast<int>(p);
}

// The content of the quoted value that opens at `open`, as the C runtime reads it: 2n
// backslashes before a double quote give n and the quote closes the value, 2n+1 give n
// and a literal quote; other backslashes stay. *end: just after the closing quote, or the
// end of the text when there is none.
std::string Unquote(const std::string& text, std::size_t open, std::size_t* end) {
  const Mbcs::LeadTable& t = Mbcs::Active();
  std::string value;
  std::size_t backslashes = 0;
  std::size_t i = open + 1;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\') {
      ++backslashes;
      ++i;
      continue;
    }
    if (c == '"') {
      value.append(backslashes / 2, '\\');
      const bool escaped = backslashes % 2 == 1;
      backslashes = 0;
      ++i;
      if (!escaped) {
        *end = i;
        return value;
      }
      value += '"';
      continue;
    }
    value.append(backslashes, '\\');
    backslashes = 0;
    const std::size_t width = (Mbcs::IsLead(t, c) && i + 1 < text.size()) ? 2 : 1;
    value.append(text, i, width);
    i += width;
  }
  value.append(backslashes, '\\');
  *end = text.size();
  return value;
}

std::string StripQuotesAndBlanks(const std::string& value) {
  auto strip = [](char c) { return c == '"' || c == ' '; };
  std::size_t b = 0, n = value.size();
  while (b < n && strip(value[b])) ++b;
  while (n > b && strip(value[n - 1])) --n;
  return value.substr(b, n - b);
}

// The value read from `from` on (blanks skipped first); with remove, the text from `at`
// (where the option stood) to the value's end is cut.
std::string ValueFrom(std::string& text, std::size_t at, std::size_t from, bool remove) {
  std::size_t i = from;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i >= text.size()) return std::string();

  std::size_t e = text.size();
  std::string value;
  if (text[i] == '"') {
    value = Unquote(text, i, &e);
  } else {
    std::size_t blank = Mbcs::Find(text, " ", i + 1);
    e = blank == std::string::npos ? text.size() : blank + 1;
    value = text.substr(i, e - i);
  }
  if (remove) text.erase(at, e - at);
  return StripQuotesAndBlanks(value);
}

}  // namespace

std::size_t ArgumentEnd(const std::string& text, std::size_t begin) {
  const Mbcs::LeadTable& t = Mbcs::Active();
  bool quoted = false;
  std::size_t backslashes = 0;
  std::size_t i = begin;
  while (i < text.size()) {
    const char c = text[i];
    if (!quoted && IsSeparator(c)) break;
    if (c == '\\') {
      ++backslashes;
      ++i;
      continue;
    }
    if (c == '"' && backslashes % 2 == 0) {
      // Inside quotes two double quotes are one literal quote, and quoting goes on.
      if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
        ++i;
      } else {
        quoted = !quoted;
      }
    }
    backslashes = 0;
    i += (Mbcs::IsLead(t, c) && i + 1 < text.size()) ? 2 : 1;
  }
  return i;
}

std::size_t FindArgument(const std::string& text, const std::string& option, std::size_t from) {
  const std::string& wanted = option;
  std::size_t i = from;
  // An argument starts at the beginning of the text or after a separator.
  if (i > 0 && i < text.size() && !IsSeparator(text[i - 1])) i = ArgumentEnd(text, i);
  while (i < text.size()) {
    if (IsSeparator(text[i])) {
      ++i;
      continue;
    }
    const std::size_t end = ArgumentEnd(text, i);
    if (end - i == wanted.size() && Mbcs::ToLower(text.substr(i, end - i)) == wanted) return i;
    i = end;
  }
  return std::string::npos;
}

int Find(std::string& text, const std::string& option, bool remove, Watcher* watcher) {
  std::size_t shift = 0;
  return FindAndCut(text, option, remove, &shift, watcher);
}

std::string Value(std::string& text, const std::string& option, bool remove, Watcher* watcher) {
  std::size_t shift = 0;
  int found = FindAndCut(text, option, remove, &shift, watcher);
  if (found < 0) return std::string();
  // With remove the option text is gone and the value starts where the option stood.
  const std::size_t at = static_cast<std::size_t>(found) - shift;
  std::string value = ValueFrom(text, at, remove ? at : at + option.size(), remove);
  if (watcher) watcher->OptionValue(option, value);
  return value;
}

std::string GivenValue(const std::string& text, const std::string& option) {
  std::size_t p = FindArgument(text, option);
  if (p == std::string::npos) return std::string();
  std::size_t i = p + option.size();
  while (i < text.size() && text[i] == ' ') ++i;
  if (i >= text.size()) return std::string();
  std::size_t end = 0;
  if (text[i] == '"') return Unquote(text, i, &end);
  std::size_t blank = Mbcs::Find(text, " ", i + 1);
  return text.substr(i, blank == std::string::npos ? std::string::npos : blank - i);
}

Parsed Parse(std::string commandString, Watcher* watcher) {
  Parsed p;
  std::string& text = commandString;
  Find(text, "-wait", true, watcher);
  Find(text, "-console", true, watcher);
  p.console = Find(text, "-noconsole", true, watcher) == -1;
  p.noMessage = Find(text, "-nomessage", true, watcher) != -1;
  p.appLogLoc = Value(text, "-applogloc", false, watcher);
  Value(text, "-jrehome", true, watcher);
  p.javaOptions = Value(text, "-javaoptions", false, watcher);
  p.tempLocation = Value(text, "-templocation", true, watcher);
  p.cleanup = Find(text, "-nocleanup", true, watcher) == -1;
  p.cleanDir = Value(text, "-cleandir", true, watcher);
  p.dataLocation = Value(text, "-datalocation", false, watcher);
  p.autorun = Find(text, "-autorun", true, watcher) != -1;
  p.commandLine = std::move(text);
  return p;
}

}  // namespace Options
