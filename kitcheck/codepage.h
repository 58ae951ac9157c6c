// What depends on a Windows machine's ANSI code page when a kit is judged by the Windows
// rules: the lead bytes of the launcher's character-aware text operations, and whether the
// non-ASCII bytes of the kit's text mean there what they were written to mean.
#pragma once

#include <string>

namespace KitCheck {

// The code page assumed where the machine's own cannot be asked (judged from another host).
constexpr int kDefaultCodePage = 1252;

// Why a Windows machine with ANSI code page codePage does not read the text as its bytes
// were written, or empty when it does: text written as UTF-8 is read so only under 65001,
// bytes that do not form UTF-8 only under another code page, and a double-byte code page
// needs a second byte after each lead byte.
std::string CodePageProblem(const std::string& text, int codePage);

// The same for text of a file saved as UTF-16 (held here as UTF-8), which the profile
// reader converts to the code page: the characters it lacks are read as "?". Known for
// 65001 (none lacked) and 1252, and, with askHost, for the code page of this machine (its
// own conversion); for another code page non-ASCII characters may be lacked.
std::string CodePageLoss(const std::string& utf8, int codePage, bool askHost);

}  // namespace KitCheck
