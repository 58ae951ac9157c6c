// kitcheck's own knowledge of code page 1252 against the system's conversion.
#include <windows.h>

#include <gtest/gtest.h>

#include "kitcheck/codepage.h"

// Walks U+0080 to U+FFFF and stops after five differences, so a wrong table gives five failures,
// not thousands.
TEST(CodePageLossWin32, TheCharactersOf1252AreThoseTheSystemConverts) {
  int differ = 0;
  for (unsigned u = 0x80; u <= 0xFFFF && differ < 5; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    const wchar_t w = static_cast<wchar_t>(u);
    char out[8];
    BOOL usedDefault = FALSE;
    // Without WC_NO_BEST_FIT_CHARS a look-alike character would count as converted.
    const int n = WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, &w, 1, out, sizeof out, "?", &usedDefault);
    const bool system = n == 1 && !usedDefault;
    char utf8[8];
    const int m = WideCharToMultiByte(CP_UTF8, 0, &w, 1, utf8, sizeof utf8, nullptr, nullptr);
    // askHost is false, since the system's own conversion would otherwise answer on both sides.
    const bool ours = KitCheck::CodePageLoss(std::string(utf8, static_cast<std::size_t>(m)), 1252, false).empty();
    if (system != ours) {
      ADD_FAILURE() << "U+" << std::hex << u << ": the system " << (system ? "converts" : "lacks") << " it";
      ++differ;
    }
  }
}
