#include "kitcheck/codepage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePageProblem, WhatEachKindOfCodePageReadsAsWritten) {
  const std::string utf8 = "Z\xc3\xbcrich";        // "Zürich" as UTF-8
  const std::string latin = "Z\xfcrich";           // the same in code page 1252
  const std::string sjis = "\x83\x41\x95\x5c";     // two Shift-JIS characters, the second ending in '\'
  const struct {
    std::string text;
    int codePage;
    std::string want;
  } cases[] = {
      {"plain ASCII", 1252, ""},
      {"plain ASCII", 932, ""},
      {utf8, 1252, "UTF-8 text, which code page 1252 reads as other characters"},
      {utf8, 932, "UTF-8 text, which code page 932 reads as other characters"},
      {utf8, 65001, ""},
      {latin, 1252, ""},
      {latin, 1251, ""},
      {latin, 65001, "bytes that do not form UTF-8, which code page 65001 (UTF-8) reads as replacement characters"},
      {sjis, 932, ""},
      {"\x83", 932, "a byte that starts a double-byte character of code page 932 without its second byte"},
      {"a\x83 b", 936, "a byte that starts a double-byte character of code page 936 without its second byte"},
      // An overlong form and a surrogate are no UTF-8.
      {"\xc0\xaf", 65001, "bytes that do not form UTF-8, which code page 65001 (UTF-8) reads as replacement characters"},
      {"\xed\xa0\x80", 1252, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.codePage));
    EXPECT_EQ(KitCheck::CodePageProblem(c.text, c.codePage), c.want);
  }
}

}  // namespace

namespace {

// A file saved as UTF-16 is converted to the code page: only characters it lacks are lost.
TEST(CodePageLoss, CharactersTheCodePageLacksInAUtf16File) {
  const struct {
    std::string utf8;
    int codePage;
    std::string want;
  } cases[] = {
      {"plain", 1252, ""},
      {"Z\xc3\xbcrich \xe2\x82\xac \xc5\x92", 1252, ""},  // ü, €, Œ are in 1252
      {"\xc5\x81\xc3\xb3" "d\xc5\xba", 1252,             // Łódź: Ł is not
       "characters that code page 1252 lacks, which the launcher reads as \"?\" (\xc5\x81)"},
      {"\xe8\xa1\xa8", 65001, ""},
      {"\xe8\xa1\xa8", 932, "characters outside ASCII: those that code page 932 lacks, which the launcher reads as \"?\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8 + " in " + std::to_string(c.codePage));
    EXPECT_EQ(KitCheck::CodePageLoss(c.utf8, c.codePage, false), c.want);
  }
}

}  // namespace
