#include "launcher/lrun.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(JoinArguments, QuotesBlanksOnlyAndEndsWithOneBlank) {
  struct Case {
    std::vector<const char*> args;
    const char* want;
  } cases[] = {
      {{}, ""},
      {{"-console"}, "-console "},
      {{"C:\\My Dir"}, "\"C:\\My Dir\" "},
      {{"-console", ""}, "-console \"\" "},
      {{"a", "x y", "b"}, "a \"x y\" b "},
      {{" lead"}, "\" lead\" "},
      {{"trail "}, "\"trail \" "},
      {{"tab\there"}, "tab\there "},
      {{"\"q d\""}, "\"\"q d\"\" "},
      {{"say\"hi"}, "say\"hi "},
      {{nullptr}, "\"\" "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    std::vector<const char*> argv{"launcher"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(JoinArguments(static_cast<int>(argv.size()), argv.data()), c.want);
  }
}

}  // namespace
