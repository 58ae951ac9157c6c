#include "kitcheck/codepage.h"

#include "env/host_env.h"
#include "env/mbcs.h"

namespace KitCheck {

namespace {

// The length of a UTF-8 sequence at i that encodes a character of two or more bytes (no
// overlong form, no surrogate), else 0.
std::size_t Utf8Sequence(const std::string& s, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  const std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  const unsigned char d = static_cast<unsigned char>(s[i + 1]);
  if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90))
    return 0;
  return n;
}

// Whether the text has non-ASCII bytes, and whether all of them form UTF-8.
void Classify(const std::string& s, bool* nonAscii, bool* utf8) {
  *nonAscii = false;
  *utf8 = true;
  for (std::size_t i = 0; i < s.size();) {
    if ((static_cast<unsigned char>(s[i]) & 0x80) == 0) {
      ++i;
      continue;
    }
    *nonAscii = true;
    const std::size_t n = Utf8Sequence(s, i);
    if (n == 0) {
      *utf8 = false;
      return;
    }
    i += n;
  }
}

// The characters of code page 1252 from 0x80 to 0x9F (five of them the C1 controls of the
// same number, as Windows maps them).
const unsigned kWestern80[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool InWestern(unsigned u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return true;
  for (unsigned w : kWestern80) {
    if (u == w) return true;
  }
  return false;
}

// The first character of UTF-8 text that code page 1252 lacks, or empty.
std::string LackedByWestern(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : Utf8Sequence(s, i);
    if (n == 0) return s.substr(i, 1);
    unsigned u = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (std::size_t k = 1; k < n; ++k) u = (u << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (!InWestern(u)) return s.substr(i, n);
    i += n;
  }
  return "";
}

}  // namespace

std::string CodePageLoss(const std::string& utf8, int codePage, bool askHost) {
  bool nonAscii = false, valid = false;
  Classify(utf8, &nonAscii, &valid);
  if (!nonAscii || codePage == 65001) return "";
  const std::string lacked = " lacks, which the launcher reads as \"?\"";
  if (askHost) return Host::ToAnsi(utf8).exact ? "" : "characters that code page " + std::to_string(codePage) + lacked;
  if (codePage == 1252) {
    const std::string c = LackedByWestern(utf8);
    return c.empty() ? "" : "characters that code page 1252" + lacked + " (" + c + ")";
  }
  return "characters outside ASCII: those that code page " + std::to_string(codePage) + lacked;
}

std::string CodePageProblem(const std::string& text, int codePage) {
  bool nonAscii = false, utf8 = false;
  Classify(text, &nonAscii, &utf8);
  if (!nonAscii) return "";
  const std::string page = "code page " + std::to_string(codePage);
  if (codePage == 65001) {
    return utf8 ? "" : "bytes that do not form UTF-8, which " + page + " (UTF-8) reads as replacement characters";
  }
  if (utf8) return "UTF-8 text, which " + page + " reads as other characters";
  Mbcs::LeadTable leads{};
  if (!Mbcs::AnsiCodePageLeads(codePage, &leads)) return "";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!Mbcs::IsLead(leads, text[i])) continue;
    // Every double-byte code page's second bytes lie from 0x40 on (0x7F excepted).
    const unsigned char trail = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (trail < 0x40 || trail == 0x7F) return "a byte that starts a double-byte character of " + page +
                                             " without its second byte";
    ++i;
  }
  return "";
}

}  // namespace KitCheck
