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
