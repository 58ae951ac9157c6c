// Character-aware string helpers for narrow text in the active ANSI code page.
// A lead byte starts a two-byte character; its trail byte is never taken for a
// separator, a letter or a search match.
#pragma once

#include <array>
#include <string>

namespace Mbcs {

using LeadTable = std::array<bool, 256>;

// The lead bytes of the code page the process runs under (none for UTF-8 hosts), or those
// chosen in their place.
const LeadTable& Active();
// Active() answers with *table from now on; null gives the host's table back. Only a check
// of a kit for another machine's code page chooses (kitcheck --codepage); the table must
// outlive the choice.
void Choose(const LeadTable* table);

// Lead bytes of code page 932 (Shift-JIS), for tests of double-byte paths.
LeadTable ShiftJis();
// The lead bytes of a Windows ANSI code page: the double-byte ones 932, 936, 949 and 950,
// the single-byte ones 874 and 1250 to 1258, and UTF-8 (65001), which has none in this
// sense. False for any other number.
bool AnsiCodePageLeads(int codePage, LeadTable* table);

inline bool IsLead(const LeadTable& t, char c) { return t[static_cast<unsigned char>(c)]; }

// Position of the last character c (ASCII), or npos.
std::size_t FindLast(const std::string& s, char c, const LeadTable& t = Active());

// Position of the first occurrence of needle at or after `from`, starting only on
// character boundaries, or npos.
std::size_t Find(const std::string& s, const std::string& needle, std::size_t from = 0,
                 const LeadTable& t = Active());

// Every occurrence of `from` replaced by `to`, left to right without overlap; the search
// goes on after each inserted text, so a replacement holding `from` does not loop. One walk
// over the text: the time is linear in the sizes of the text and the result.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to,
                       const LeadTable& t = Active());

// ReplaceAll into *result, stopping as soon as the result would be longer than `limit` and
// than `text` (it never grows past the larger of the two): false then, and *result holds
// the part built so far.
bool ReplaceAllWithin(const std::string& text, const std::string& from, const std::string& to,
                      std::size_t limit, std::string* result, const LeadTable& t = Active());

// Copy with single-byte ASCII capitals lowered; double-byte characters stay as they are.
std::string ToLower(const std::string& s, const LeadTable& t = Active());

// The blank, tab, line feed, vertical tab, form feed and carriage return.
bool IsSpace(char c);

// Copy with whitespace removed from both ends.
std::string Trim(const std::string& s);

}  // namespace Mbcs
