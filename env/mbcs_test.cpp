#include "env/mbcs.h"

#include <gtest/gtest.h>

#include <random>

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

// The replacement as a search over the replaced text from its start, one occurrence at a
// time: slow, and the meaning ReplaceAll keeps.
std::string ReplaceBySearch(std::string text, const std::string& from, const std::string& to,
                            const Mbcs::LeadTable& t) {
  if (from.empty()) return text;
  for (std::size_t at = Mbcs::Find(text, from, 0, t); at != std::string::npos;
       at = Mbcs::Find(text, from, at + to.size(), t)) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(Mbcs, ReplaceAllMatchesTheSearchOverTheReplacedText) {
  // Lead bytes, "\" as a trail byte, and replacements that end on a lead byte, which
  // then pairs with the byte after the match.
  const Mbcs::LeadTable sjis = Mbcs::ShiftJis();
  const char alphabet[] = {'<', 'A', '>', '\\', '\x95', 'x'};
  std::mt19937 rng(20240305);
  auto random = [&](std::size_t maxLen) {
    std::string s(rng() % (maxLen + 1), ' ');
    for (char& c : s) c = alphabet[rng() % sizeof alphabet];
    return s;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string text = random(12), from = random(3), to = random(4);
    SCOPED_TRACE(::testing::PrintToString(text) + " " + ::testing::PrintToString(from) + " -> " +
                 ::testing::PrintToString(to));
    ASSERT_EQ(Mbcs::ReplaceAll(text, from, to, sjis), ReplaceBySearch(text, from, to, sjis));
  }
}

TEST(Mbcs, ReplaceAllWithinStopsPastTheLargerOfLimitAndText) {
  std::string out;
  EXPECT_TRUE(Mbcs::ReplaceAllWithin("<A><A>", "<A>", "12345", 10, &out));
  EXPECT_EQ(out, "1234512345");
  EXPECT_FALSE(Mbcs::ReplaceAllWithin("<A><A>x", "<A>", "12345", 10, &out));
  EXPECT_LE(out.size(), 10u + 5u) << "stopped at once, not at the end";
  // A text already past the limit may shrink or keep its size, never grow.
  EXPECT_TRUE(Mbcs::ReplaceAllWithin("<A>-----", "<A>", "xyz", 4, &out));
  EXPECT_EQ(out, "xyz-----");
  EXPECT_FALSE(Mbcs::ReplaceAllWithin("<A>-----", "<A>", "xyzw", 4, &out));
}

TEST(Mbcs, TrimRemovesAllWhitespaceKinds) {
  EXPECT_EQ(Mbcs::Trim(" \t\r\n\v\fa b\t "), "a b");
  EXPECT_EQ(Mbcs::Trim("   "), "");
}

// The code page a Windows machine of a locale's language has, and its lead bytes.
TEST(Mbcs, LeadBytesOfACodePage) {
  Mbcs::LeadTable t;
  ASSERT_TRUE(Mbcs::AnsiCodePageLeads(932, &t));
  EXPECT_EQ(t, Mbcs::ShiftJis());
  ASSERT_TRUE(Mbcs::AnsiCodePageLeads(936, &t));
  EXPECT_TRUE(Mbcs::IsLead(t, '\xFE'));
  ASSERT_TRUE(Mbcs::AnsiCodePageLeads(949, &t));
  EXPECT_FALSE(Mbcs::IsLead(t, '\x80'));
  ASSERT_TRUE(Mbcs::AnsiCodePageLeads(1252, &t));
  EXPECT_EQ(t, Mbcs::LeadTable{});
  EXPECT_FALSE(Mbcs::AnsiCodePageLeads(437, &t)) << "no ANSI code page";
}

}  // namespace
