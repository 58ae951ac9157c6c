// The system's words for a failed call, as the log and the console line carry them.
#include "process/run_failure.h"

#include <gtest/gtest.h>

namespace {

// In the third case the final "\r\n" and the blank before it are cut, while the inner pair becomes
// two blanks; the last case is trimmed to nothing.
TEST(RunFailure, SystemWordsAreOneLine) {
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"The system cannot find the file specified.\r\n", "The system cannot find the file specified."},
      {"No such file or directory", "No such file or directory"},
      {"two\r\nlines \r\n", "two  lines"},
      {"\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(ExeProc::OneLine(c.text), c.want);
  }
}

TEST(RunFailure, LogValueKeepsTheCodeAndAddsTheWords) {
  // The wording depends on the system, so the expected values are built from it instead of being
  // spelled out.
  const std::string words = ExeProc::SystemErrorText(2);
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(ExeProc::CodeWithText(2), "2 (" + words + ")");

  ExeProc::Failure failure;
  EXPECT_EQ(ExeProc::Fail(&failure, ExeProc::Failure::Stage::kWait, 2), "2 (" + words + ")");
  EXPECT_EQ(failure.stage, ExeProc::Failure::Stage::kWait);
  EXPECT_EQ(failure.code, 2);
  EXPECT_EQ(failure.text, words);
  // A null failure skips the recording but yields the same log value.
  EXPECT_EQ(ExeProc::Fail(nullptr, ExeProc::Failure::Stage::kStart, 2), "2 (" + words + ")");
}

}  // namespace
