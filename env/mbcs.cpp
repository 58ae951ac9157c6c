#include "env/mbcs.h"

#include <algorithm>

#include "env/host_env.h"

namespace Mbcs {

namespace {
const LeadTable* chosen = nullptr;
}  // namespace

const LeadTable& Active() {
  if (chosen) return *chosen;
  static const LeadTable table = [] {
    LeadTable t{};
    for (int b = 0; b < 256; ++b) t[b] = Host::IsLeadByte(static_cast<unsigned char>(b));
    return t;
  }();
  return chosen ? *chosen : table;
}

void Choose(const LeadTable* table) { chosen = table; }

LeadTable ShiftJis() {
  LeadTable t{};
  for (int b = 0x81; b <= 0x9F; ++b) t[b] = true;
  for (int b = 0xE0; b <= 0xFC; ++b) t[b] = true;
  return t;
}

bool AnsiCodePageLeads(int codePage, LeadTable* table) {
  LeadTable t{};
  switch (codePage) {
    case 932:
      t = ShiftJis();
      break;
    case 936:  // GBK
    case 949:  // Unified Hangul Code
    case 950:  // Big5
      for (int b = 0x81; b <= 0xFE; ++b) t[b] = true;
      break;
    case 874:
    case 1250: case 1251: case 1252: case 1253: case 1254: case 1255: case 1256: case 1257: case 1258:
    case 65001:
      break;
    default:
      return false;
  }
  *table = t;
  return true;
}

namespace {
// Width of the character that starts at i: 2 for a lead byte with a trail, else 1.
std::size_t Width(const std::string& s, std::size_t i, const LeadTable& t) {
  return (IsLead(t, s[i]) && i + 1 < s.size()) ? 2 : 1;
}
}  // namespace

std::size_t FindLast(const std::string& s, char c, const LeadTable& t) {
  std::size_t found = std::string::npos;
  for (std::size_t i = 0; i < s.size(); i += Width(s, i, t)) {
    if (s[i] == c) found = i;
  }
  return found;
}

std::size_t Find(const std::string& s, const std::string& needle, std::size_t from,
                 const LeadTable& t) {
  if (needle.empty()) return from <= s.size() ? from : std::string::npos;
  for (std::size_t i = 0; i < s.size(); i += Width(s, i, t)) {
    if (i < from) continue;
    if (s.compare(i, needle.size(), needle) == 0) return i;
  }
  return std::string::npos;
}

namespace {
// Whether a walk over s ends on a lead byte with no trail inside s: put before more text,
// that byte takes the next one as its trail.
bool EndsInsideCharacter(const std::string& s, const LeadTable& t) {
  std::size_t i = 0;
  while (i + 1 < s.size()) i += Width(s, i, t);
  return i + 1 == s.size() && IsLead(t, s[i]);
}

bool HasLeadBytes(const LeadTable& t) {
  for (bool lead : t) {
    if (lead) return true;
  }
  return false;
}

// The first match of needle at or after i, i being a character boundary; without lead
// bytes every byte is a boundary and the library's search serves.
std::size_t NextMatch(const std::string& s, const std::string& needle, std::size_t i, const LeadTable& t,
                      bool leadBytes) {
  if (!leadBytes) return s.find(needle, i);
  while (i < s.size()) {
    if (s[i] == needle[0] && s.compare(i, needle.size(), needle) == 0) return i;
    i += Width(s, i, t);
  }
  return std::string::npos;
}
}  // namespace

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to,
                       const LeadTable& t) {
  std::string result;
  ReplaceAllWithin(text, from, to, std::string::npos, &result, t);
  return result;
}

bool ReplaceAllWithin(const std::string& text, const std::string& from, const std::string& to,
                      std::size_t limit, std::string* result, const LeadTable& t) {
  result->clear();
  if (from.empty()) {
    *result = text;
    return true;
  }
  const std::size_t cap = std::max(limit, text.size());
  result->reserve(text.size());
  const bool leadBytes = HasLeadBytes(t);
  // The walk goes on in the text after each match, as a search over the replaced text
  // would: a replacement that ends inside a character takes the next byte as its trail.
  const bool swallowsNext = EndsInsideCharacter(to, t);
  std::size_t run = 0;  // start of the text not yet copied
  for (std::size_t at = NextMatch(text, from, 0, t, leadBytes); at != std::string::npos;) {
    result->append(text, run, at - run);
    result->append(to);
    if (result->size() > cap) return false;
    std::size_t i = at + from.size();
    run = i;
    if (swallowsNext && i < text.size()) ++i;
    at = NextMatch(text, from, i, t, leadBytes);
  }
  if (result->size() + (text.size() - run) > cap) return false;
  result->append(text, run, std::string::npos);
  return true;
}

std::string ToLower(const std::string& s, const LeadTable& t) {
  std::string out = s;
  for (std::size_t i = 0; i < out.size(); i += Width(out, i, t)) {
    if (out[i] >= 'A' && out[i] <= 'Z' && Width(out, i, t) == 1) out[i] = char(out[i] - 'A' + 'a');
  }
  return out;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsSpace(s[b])) ++b;
  while (e > b && IsSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace Mbcs
