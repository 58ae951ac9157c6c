// Placeholder expansion: the substitution rules, and the bound that stops runaway values.
#include "config/expansion.h"

#include <gtest/gtest.h>

namespace {

using Entries = std::vector<PropertyEntry>;

// Single-letter names, each value twice the next placeholder: "a=<b><b>", "b=<c><c>", ...
// After the pass of the i-th entry the text "<a>" holds 2^(i+1) placeholders of 3 bytes.
Entries DoublingChain(int lines) {
  const std::string names = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  Entries chain;
  for (int i = 0; i < lines; ++i) {
    const std::string next = "<" + names.substr(i + 1, 1) + ">";
    chain.push_back({names.substr(i, 1), next + next});
  }
  return chain;
}

TEST(Expansion, DoublingChainStopsAtTheEntryThatWouldPassTheLimit) {
  // 2^19 * 3 bytes pass 1 MiB: the pass of the 19th entry, "s", would.
  const Expansion e = ExpandPlaceholders("<a>", DoublingChain(40));
  EXPECT_EQ(e.overflow, "s");
  EXPECT_EQ(e.text.size(), (std::size_t(1) << 18) * 3) << "the text before that pass";
  EXPECT_EQ(ExpansionLimitText("s"),
            "The value of s would make the text longer than 1048576 characters; nothing is started");

  const Expansion within = ExpandPlaceholders("<a>", DoublingChain(18));
  EXPECT_EQ(within.overflow, "");
  EXPECT_EQ(within.text.size(), (std::size_t(1) << 18) * 3);
}

TEST(Expansion, BoundCountsFromTheLargerOfLimitAndText) {
  struct Case {
    std::string text;
    Entries entries;
    std::string overflow;
    std::string want;
  } cases[] = {
      {"<A>1234", {{"A", "abc"}}, "", "abc1234"},              // exactly at the limit
      {"<A>1234", {{"A", "abcd"}}, "A", "<A>1234"},            // one past it
      {"<A>123456789", {{"A", "x"}}, "", "x123456789"},        // a long text may shrink
      {"<A>123456789", {{"A", "xyz"}}, "", "xyz123456789"},    // or keep its size
      {"<A>123456789", {{"A", "xyzw"}}, "A", "<A>123456789"},  // never grow
      // The entry whose value passes it is named, not the one that led to it.
      {"<B>", {{"B", "<A>"}, {"A", "12345678"}, {"C", "z"}}, "A", "<A>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Expansion e = ExpandPlaceholders(c.text, c.entries, 7);
    EXPECT_EQ(e.overflow, c.overflow);
    EXPECT_EQ(e.text, c.want);
  }
}

TEST(Expansion, ManyPlaceholdersInOneText) {
  std::string text, want;
  for (int i = 0; i < 30000; ++i) {
    text += "<A>-<B> ";
    want += "alpha-<A> ";
  }
  // B's value holds A's placeholder; A's pass came first, so it stays.
  const Expansion e = ExpandPlaceholders(text, {{"A", "alpha"}, {"B", "<A>"}});
  EXPECT_EQ(e.overflow, "");
  EXPECT_EQ(e.text, want);
}

}  // namespace
