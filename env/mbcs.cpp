#include "env/mbcs.h"

#include "env/host_env.h"

namespace Mbcs {

const LeadTable& Active() {
  static const LeadTable table = [] {
    LeadTable t{};
    for (int b = 0; b < 256; ++b) t[b] = Host::IsLeadByte(static_cast<unsigned char>(b));
    return t;
  }();
  return table;
}

LeadTable ShiftJis() {
  LeadTable t{};
  for (int b = 0x81; b <= 0x9F; ++b) t[b] = true;
  for (int b = 0xE0; b <= 0xFC; ++b) t[b] = true;
  return t;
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

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to, const LeadTable& t) {
  if (from.empty()) return text;
  for (std::size_t at = Find(text, from, 0, t); at != std::string::npos; at = Find(text, from, at + to.size(), t)) {
    text.replace(at, from.size(), to);
  }
  return text;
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
