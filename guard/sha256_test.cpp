/*
 * Checks Sha256 by hashing a table of inputs and comparing the hexadecimal text with fixed
 * digests, while the raw digest is checked for its length alone.
 */
#include "guard/sha256.h"

#include <gtest/gtest.h>

namespace {

// The published test vectors, and lengths around the padding's block boundaries
// (digests of "x" repeated, as any SHA-256 tool gives them).
TEST(Sha256, KnownDigests) {
  // Padding adds one byte and an 8-byte length, so 55 bytes still fit one 64-byte block (55 + 9 =
  // 64) and 56 need a second; 119 and 120 are the same edge one block on. The last input passes
  // its length, 5, because the text would otherwise end at its zero byte.
  const std::pair<std::string, const char*> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
      {std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
      {std::string(63, 'x'), "75220b47218278e656f2013bb8f0c455a25eaf01e86c64924e9d48d89776d6f2"},
      {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
      {std::string(65, 'x'), "9537c5fdf120482f7d58d25e9ed583f52c02b4e304ea814db1633ad565aed7e9"},
      {std::string(119, 'x'), "000b48d4edf0fa7bee3c6236ecd2785baa5db4eeb8bb54341b029e0d9fa5fb0c"},
      {std::string(120, 'x'), "13f05a0b594787f5ecd315edc96141bd3243203d1b7d4f0836f37308b276ba98"},
      {std::string(128, 'x'), "24da1b81d0b16df6428eee73c69fcb2a93c76bc6df706f0c6670fe6bfe800464"},
      {std::string("a\0\xff\x80\x62", 5), "ef99b1fb1a25e916fe62152b8add753b15e30256fd119e446cd4cadd3f24966c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first.size());
    EXPECT_EQ(Sha256::Hex(c.first), c.second);
    EXPECT_EQ(Sha256::Digest(c.first).size(), 32u);
  }
}

}  // namespace
