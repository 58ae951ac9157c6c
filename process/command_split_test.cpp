#include "process/command_split.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

TEST(CommandSplitProgram, FirstTokenAsTheSystemTakesIt) {
  struct Case {
    const char* line;
    bool ok;
    const char* program;
  } cases[] = {
      {"java -jar x.jar", true, "java"},
      {"java\t-jar", true, "java"},
      {"\"C:\\Program Files\\Java\\bin\\java.exe\" -jar x", true, "C:\\Program Files\\Java\\bin\\java.exe"},
      {"\"a b\"c d", true, "a b"},        // the quoted part alone names the program
      {"a\"b c\"", true, "a\"b"},         // quotes inside an unquoted token stay
      {"C:\\dir\\\"x y\" z", true, "C:\\dir\\\"x"},  // no escapes
      {"prog", true, "prog"},
      {"", false, ""},
      {" prog a", false, ""},             // a leading blank leaves no program
      {"\"unterminated prog", false, ""},
      {"\"\" a", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string program = "stale";
    EXPECT_EQ(CommandSplit::Program(c.line, &program), c.ok);
    EXPECT_EQ(program, c.program);
  }
}

TEST(CommandSplitArguments, RuntimeRules) {
  struct Case {
    const char* line;
    Args want;
  } cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"p a b", {"p", "a", "b"}},
      {"p  a\t\tb  ", {"p", "a", "b"}},
      {"p \"a b\" c", {"p", "a b", "c"}},
      {"p \"a b\"c d", {"p", "a bc", "d"}},
      {"p a\"b c\"d e", {"p", "ab cd", "e"}},
      // Doubled quotes inside quotes: one quote, still quoted.
      {"p \"a\"\"b\" c", {"p", "a\"b", "c"}},
      {"p \"a\"\"\"b c", {"p", "a\"b", "c"}},
      {"p \"\"\"\" x", {"p", "\"", "x"}},
      {"p \"\"\"\"\" x", {"p", "\"\" x"}},
      {"p a\"\"b", {"p", "ab"}},
      // Empty arguments from empty quotes, also at the end.
      {"p \"\" x", {"p", "", "x"}},
      {"p x \"\"", {"p", "x", ""}},
      {"p x \"\" ", {"p", "x", ""}},
      // Backslashes.
      {"p a\\b\\\\c", {"p", "a\\b\\\\c"}},
      {"p a\\\\\"b c\" d", {"p", "a\\b c", "d"}},
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},
      {"p a\\\\\\\\\"b c\"", {"p", "a\\\\b c"}},
      {"p \"a\\\"b\" c", {"p", "a\"b", "c"}},
      {"p \"a\\\\\" b", {"p", "a\\", "b"}},
      {"p a\\", {"p", "a\\"}},
      {"p \\\\\\\\server\\share", {"p", "\\\\\\\\server\\share"}},
      {"p \"a\\\"", {"p", "a\""}},
      // Unterminated quotes run to the end.
      {"p \"a  b", {"p", "a  b"}},
      // The first entry follows the same rules.
      {"\"p q\" a", {"p q", "a"}},
      {"\"p\"\\\"x a", {"p\"x", "a"}},
      {"\"p\"\"\"x a", {"p\"x", "a"}},
      // UTF-8 text passes untouched (its bytes above 0x7f are never separators).
      {"p \"\xe3\x81\x82 b\" \xc3\xa9", {"p", "\xe3\x81\x82 b", "\xc3\xa9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(CommandSplit::Arguments(c.line), c.want);
  }
}

}  // namespace
