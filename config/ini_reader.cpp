#include "config/ini_reader.h"

#include <algorithm>

namespace Ini {

bool HasUtf8Bom(const std::string& bytes) { return bytes.compare(0, 3, "\xEF\xBB\xBF") == 0; }

bool IsBlank(char c) { return (c >= 0x09 && c <= 0x0d) || c == 0x1a || c == ' '; }

namespace {

void AppendUtf8(unsigned long cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(char(cp));
  } else if (cp < 0x800) {
    out->push_back(char(0xC0 | (cp >> 6)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(char(0xE0 | (cp >> 12)));
    out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(char(0xF0 | (cp >> 18)));
    out->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  }
}

// UTF-16 text after its mark, as UTF-8; an odd last byte is dropped, a lone surrogate
// becomes U+FFFD.
std::string Utf16ToUtf8(const std::string& bytes, std::size_t from, bool bigEndian) {
  std::string out;
  auto unit = [&](std::size_t i) -> unsigned {
    unsigned a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  for (std::size_t i = from; i + 1 < bytes.size(); i += 2) {
    unsigned u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      unsigned low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), &out);
        i += 2;
        continue;
      }
    }
    AppendUtf8((u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u, &out);
  }
  return out;
}

std::string Text(const std::string& bytes) {
  auto starts = [&](const char* mark, std::size_t n) { return bytes.compare(0, n, mark, n) == 0; };
  if (HasUtf8Bom(bytes)) return bytes.substr(3);
  if (starts("\xFF\xFE", 2)) return Utf16ToUtf8(bytes, 2, false);
  if (starts("\xFE\xFF", 2)) return Utf16ToUtf8(bytes, 2, true);
  return bytes;
}

// The reader keeps names and values as C strings: a NUL ends them.
std::string UpToNul(std::string s) {
  std::size_t nul = s.find('\0');
  if (nul != std::string::npos) s.erase(nul);
  return s;
}

void TrimRange(const std::string& s, std::size_t* b, std::size_t* e) {
  while (*b < *e && IsBlank(s[*b])) ++*b;
  while (*e > *b && IsBlank(s[*e - 1])) --*e;
}

std::string Trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  TrimRange(s, &b, &e);
  return s.substr(b, e - b);
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

// One line, already trimmed and not empty, added to the document.
void AddLine(const std::string& line, std::size_t number, Document* doc, bool* prevKeyNamed, bool* hasPrevKey) {
  if (line[0] == '[') {
    std::size_t close = line.rfind(']');
    if (close != std::string::npos && close > 0) {
      std::size_t b = 1, e = close;
      TrimRange(line, &b, &e);
      Section section;
      section.name = UpToNul(line.substr(b, e - b));
      section.line = number;
      doc->push_back(std::move(section));
      *hasPrevKey = false;
      return;
    }
  }
  Key key;
  key.line = number;
  std::size_t nameEnd = line.size();
  std::size_t eq = line.find('=');
  if (eq != std::string::npos) {
    nameEnd = eq;
    while (nameEnd > 0 && IsBlank(line[nameEnd - 1])) --nameEnd;
    std::size_t v = eq + 1;
    while (v < line.size() && IsBlank(line[v])) ++v;
    key.hasValue = true;
    key.value = UpToNul(line.substr(v));
  }
  // A nameless line right after another nameless one is dropped.
  if (nameEnd == 0 && *hasPrevKey && !*prevKeyNamed) return;
  key.name = UpToNul(line.substr(0, nameEnd));
  *prevKeyNamed = !key.name.empty();
  *hasPrevKey = true;
  doc->back().keys.push_back(std::move(key));
}

// The value as the reader copies it into a buffer of len characters: one pair of matching
// quotes around it is dropped, and the result is cut to len - 1 characters. When the
// closing quote is exactly the one character cut off, the character before it goes too.
std::string CopyEntry(const std::string& value, std::size_t len) {
  std::string v = value;
  bool quoted = false;
  if (v.size() > 1 && (v[0] == '\'' || v[0] == '"') && v.back() == v[0]) {
    v.erase(0, 1);
    quoted = true;
  }
  std::string copied = v.substr(0, std::min(v.size(), len - 1));
  if (quoted && len >= v.size() && !copied.empty()) copied.pop_back();
  return copied;
}

// The key names of a section as the reader lists them, NUL after each; returns the count.
std::size_t ListNames(const Section& section, std::string* out, std::size_t size) {
  std::size_t len = size;
  for (const Key& key : section.keys) {
    if (len <= 2) break;
    if (key.name.empty() && !key.hasValue) continue;
    if (!key.name.empty() && key.name[0] == ';') continue;  // comment line
    if (!key.hasValue) continue;
    std::size_t n = std::min(key.name.size(), len - 2);
    out->append(key.name, 0, n);
    out->push_back('\0');
    len -= n + 1;
    if (len < 2) break;
  }
  // An empty first name reads as an empty list.
  if (out->empty() || (*out)[0] == '\0') {
    out->clear();
    return 0;
  }
  // Cut by the end of the buffer: the last name counts as cut, even when it fitted.
  if (len <= 1) {
    out->resize(size - 2);
    return size - 2;
  }
  return out->size();
}

}  // namespace

Document Parse(const std::string& bytes) {
  const std::string text = Text(bytes);
  Document doc(1);
  bool prevKeyNamed = false, hasPrevKey = false;
  std::size_t pos = 0, number = 1;
  while (pos < text.size()) {
    std::size_t start = pos;
    while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r') ++pos;
    std::size_t end = pos;
    const std::size_t line = number;
    // Line ends counted as an editor counts them: "\r\n", "\n" or "\r" each end one line.
    while (pos < text.size() && (text[pos] == '\n' || text[pos] == '\r')) {
      if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
      ++pos;
      ++number;
    }
    TrimRange(text, &start, &end);
    if (start < end) AddLine(text.substr(start, end - start), line, &doc, &prevKeyNamed, &hasPrevKey);
  }
  return doc;
}

std::size_t GetString(const Document& doc, const std::string& section, const std::string* key,
                      char* buffer, std::size_t size) {
  if (!buffer || size == 0) return 0;
  std::string answer;
  if (key) {
    // A value look-up trims the names asked for and searches the first section of that
    // name only.
    const std::string wantSection = UpToNul(Trimmed(section)), wantKey = UpToNul(Trimmed(*key));
    auto s = std::find_if(doc.begin(), doc.end(), [&](const Section& x) { return SameName(x.name, wantSection); });
    if (s != doc.end()) {
      auto k = std::find_if(s->keys.begin(), s->keys.end(), [&](const Key& x) { return SameName(x.name, wantKey); });
      if (k != s->keys.end() && k->hasValue) answer = CopyEntry(k->value, size);
    }
  } else {
    // A listing compares the section name as given.
    const std::string want = UpToNul(section);
    auto s = std::find_if(doc.begin(), doc.end(), [&](const Section& x) { return SameName(x.name, want); });
    if (s != doc.end()) ListNames(*s, &answer, size);
  }
  std::copy(answer.begin(), answer.end(), buffer);
  buffer[answer.size()] = '\0';
  return answer.size();
}

}  // namespace Ini
