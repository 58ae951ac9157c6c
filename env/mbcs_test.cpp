#include "env/mbcs.h"

#include <gtest/gtest.h>

namespace {

// "C:\" + a Shift-JIS character whose trail byte is 0x5C ("\") + "\setup.exe".
const std::string kSjisPath = std::string("C:\\\x95\x5C\\setup.exe");

TEST(Mbcs, TrailByteIsNeverASeparator) {
  const Mbcs::LeadTable sjis = Mbcs::ShiftJis();
  EXPECT_EQ(Mbcs::FindLast(kSjisPath, '\\', sjis), 5u);
  // Without the lead-byte table the trail byte would be taken for the separator.
  const Mbcs::LeadTable none{};
  EXPECT_EQ(Mbcs::FindLast(std::string("C:\\\x95\x5C"), '\\', none), 4u);
  EXPECT_EQ(Mbcs::FindLast(std::string("C:\\\x95\x5C"), '\\', sjis), 2u);
}

TEST(Mbcs, FindStartsOnlyOnCharacterBoundaries) {
  const Mbcs::LeadTable sjis = Mbcs::ShiftJis();
  // 0x83 0x41 is one character; "A" inside it is not a match.
  std::string s = "\x83" "AxA";
  EXPECT_EQ(Mbcs::Find(s, "A", 0, sjis), 3u);
  EXPECT_EQ(Mbcs::Find(s, "A", 0, Mbcs::LeadTable{}), 1u);
  EXPECT_EQ(Mbcs::Find(s, "zz", 0, sjis), std::string::npos);
}

TEST(Mbcs, ToLowerLeavesDoubleByteCharactersAlone) {
  const Mbcs::LeadTable sjis = Mbcs::ShiftJis();
  EXPECT_EQ(Mbcs::ToLower("-NoConsole X", sjis), "-noconsole x");
  // 0x82 0x60 is a full-width letter; its trail byte 'A'-range must not change.
  EXPECT_EQ(Mbcs::ToLower(std::string("\x82\x41Z"), sjis), std::string("\x82\x41z"));
}

TEST(Mbcs, ReplaceAllNeverRescansWhatItInserted) {
  const Mbcs::LeadTable sjis = Mbcs::ShiftJis();
  EXPECT_EQ(Mbcs::ReplaceAll("<A>x<A>", "<A>", "<A><A>"), "<A><A>x<A><A>");
  EXPECT_EQ(Mbcs::ReplaceAll("aaa", "aa", "b"), "ba");
  EXPECT_EQ(Mbcs::ReplaceAll("abc", "", "z"), "abc");
  // "\" inside a double-byte character is not a match.
  EXPECT_EQ(Mbcs::ReplaceAll(std::string("\x95\x5C\\"), "\\", "/", sjis), std::string("\x95\x5C/"));
}

TEST(Mbcs, TrimRemovesAllWhitespaceKinds) {
  EXPECT_EQ(Mbcs::Trim(" \t\r\n\v\fa b\t "), "a b");
  EXPECT_EQ(Mbcs::Trim("   "), "");
}

}  // namespace
