#include "kitcheck/codepage.h"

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

}  // namespace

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
