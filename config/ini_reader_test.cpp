#include "config/ini_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Answer {
  std::size_t count;
  std::string bytes;  // the buffer up to and including the closing NUL
};

Answer Value(const std::string& text, const std::string& section, const std::string& key, std::size_t size = 4096) {
  std::vector<char> buffer(size, '#');
  std::size_t n = Ini::GetString(Ini::Parse(text), section, &key, buffer.data(), size);
  return {n, std::string(buffer.data(), n + 1)};
}

Answer Names(const std::string& text, const std::string& section, std::size_t size = 260) {
  std::vector<char> buffer(size, '#');
  std::size_t n = Ini::GetString(Ini::Parse(text), section, nullptr, buffer.data(), size);
  return {n, std::string(buffer.data(), n + 1)};
}

TEST(IniReader, ValuesAsTheWindowsReaderGivesThem) {
  const std::string file =
      "[Win]\r\n"
      "  StartDir  =   C:\\x  \r\n"
      "empty=\r\n"
      "dq=\"a b\"\r\n"
      "sq='a b'\r\n"
      "mixed=\"a'\r\n"
      "inner=\"a\"b\"\r\n"
      "bare quote=\"\r\n"
      "two quotes=\"\"\r\n"
      "noequals\r\n"
      ";comment=c\r\n"
      "dup=first\r\n"
      "dup=second\r\n"
      "[win]\r\n"
      "later=never seen\r\n";
  struct Case {
    const char* section;
    const char* key;
    std::string want;
  } cases[] = {
      {"win", "startdir", "C:\\x"},       {"WIN", "STARTDIR", "C:\\x"},  {" win ", " startdir\t", "C:\\x"},
      {"win", "empty", ""},               {"win", "dq", "a b"},          {"win", "sq", "a b"},
      {"win", "mixed", "\"a'"},           {"win", "inner", "a\"b"},      {"win", "bare quote", "\""},
      {"win", "two quotes", ""},          {"win", "noequals", ""},       {"win", ";comment", "c"},
      {"win", "dup", "first"},            {"win", "later", ""},          {"default", "startdir", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    Answer a = Value(file, c.section, c.key);
    EXPECT_EQ(a.bytes, c.want + '\0');
    EXPECT_EQ(a.count, c.want.size());
  }
}

TEST(IniReader, LineEndsAndByteOrderMarks) {
  const std::vector<std::string> files = {
      "[s]\r\nk=v\r\n[t]\r\nk=w",
      "[s]\nk=v\n[t]\nk=w\n",
      "[s]\rk=v\r[t]\rk=w\r",
      "\xEF\xBB\xBF[s]\nk=v\n[t]\nk=w\n",
      std::string("\xFF\xFE[\0s\0]\0\n\0k\0=\0v\0\n\0[\0t\0]\0\n\0k\0=\0w\0", 32),
      std::string("\xFE\xFF\0[\0s\0]\0\n\0k\0=\0v\0\n\0[\0t\0]\0\n\0k\0=\0w", 32),
  };
  for (const std::string& f : files) {
    SCOPED_TRACE(::testing::PrintToString(f));
    EXPECT_EQ(Value(f, "s", "k").bytes, std::string("v\0", 2));
    EXPECT_EQ(Value(f, "t", "k").bytes, std::string("w\0", 2));
  }
  // UTF-16 text comes out as UTF-8, the narrow text of this host.
  EXPECT_EQ(Value(std::string("\xFF\xFE[\0s\0]\0\n\0k\0=\0\xE9\0", 16), "s", "k").bytes, "\xC3\xA9" + std::string(1, '\0'));
}

TEST(IniReader, KeyNameListsInFileOrder) {
  const std::string file =
      "top=1\n"
      "[s]\n"
      "b=1\n"
      "no equals\n"
      ";comment=1\n"
      "A=2\n"
      "b=3\n"
      "  spaced   = x\n"
      "[t]\n"
      "=orphan\n"
      "k=1\n"
      "[empty]\n";
  EXPECT_EQ(Names(file, "S").bytes, std::string("b\0A\0b\0spaced\0\0", 14));
  EXPECT_EQ(Names(file, "S").count, 13u);
  EXPECT_EQ(Names(file, "").bytes, std::string("top\0\0", 5));
  // A first name that is empty makes the whole list read as empty.
  EXPECT_EQ(Names(file, "t").count, 0u);
  EXPECT_EQ(Names(file, "empty").count, 0u);
  EXPECT_EQ(Names(file, "missing").bytes, std::string(1, '\0'));
  // Listing compares the section name as given, without trimming it.
  EXPECT_EQ(Names(file, " s").count, 0u);
}

TEST(IniReader, KeyNameListCutAtTheBufferEnd) {
  // Names of 9 characters take 10 each. The list reports a cut as size - 2, and then the
  // name that reaches the end counts as cut even when it fitted whole.
  auto file = [](const std::string& tail) {
    std::string f = "[s]\n";
    for (int i = 0; i < 3; ++i) f += "name_" + std::to_string(1000 + i) + "=v\n";
    return f + tail + "=v\nlast=v\n";
  };
  struct Case {
    std::string tail;
    std::string rest;  // the buffer after the three full names, closing NUL included
  } cases[] = {
      // 2 characters left after the name: the list ends there, "last" is not listed.
      {"abcdefg", std::string("abcdefg\0\0", 9)},
      // The name fills the list exactly and yet counts as cut.
      {"abcdefgh", std::string("abcdefgh\0", 9)},
      {"abcdefghij", std::string("abcdefgh\0", 9)},
      // Room for the start of "last" only: that start is what gets cut.
      {"abcde", std::string("abcde\0la\0", 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    Answer a = Names(file(c.tail), "s", 40);
    EXPECT_EQ(a.count, 38u);
    EXPECT_EQ(a.bytes.substr(30), c.rest);
  }
}

TEST(IniReader, LongValuesAreCutToTheBuffer) {
  const std::string file = "[s]\nplain=" + std::string(5000, 'p') + "\nquoted=\"" + std::string(4095, 'q') + "\"\n";
  EXPECT_EQ(Value(file, "s", "plain").count, 4095u);
  // The closing quote is exactly the character cut off, so one more goes with it.
  EXPECT_EQ(Value(file, "s", "quoted").count, 4094u);
  EXPECT_EQ(Value(file, "s", "quoted", 4097).count, 4095u);
}

TEST(IniReader, EmptyAndOddInput) {
  for (const std::string& f : {std::string(), std::string("\r\n \t\n"), std::string("\xEF\xBB\xBF")}) {
    EXPECT_EQ(Value(f, "s", "k").count, 0u);
    EXPECT_EQ(Names(f, "s").count, 0u);
  }
  const std::string odd = "[a]b]\nx=1\n[broken\n[also=2\n[ tail ] text\nt=3\n";
  EXPECT_EQ(Value(odd, "a]b", "x").bytes, std::string("1\0", 2));
  EXPECT_EQ(Value(odd, "a]b", "[also").bytes, std::string("2\0", 2));
  EXPECT_EQ(Value(odd, "tail", "t").bytes, std::string("3\0", 2));
  // A NUL ends a name or a value.
  EXPECT_EQ(Value(std::string("[s]\nk\0x=1\nv=a\0b\n", 16), "s", "k").bytes, std::string("1\0", 2));
  EXPECT_EQ(Value(std::string("[s]\nk\0x=1\nv=a\0b\n", 16), "s", "v").bytes, std::string("a\0", 2));
}

}  // namespace
