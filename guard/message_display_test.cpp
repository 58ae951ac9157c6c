/*
 * Checks the message table, the mapping from codes to texts, and when a message is shown or only
 * logged. The fixture swaps the show and visible functions for a recorder and a constant true, so
 * the cases run without boxes and behave alike on each host. The last test leaves the fixture out
 * and goes through the real presentation.
 */
#include "guard/message_display.h"

#include <gtest/gtest.h>

#include "config/data_control.h"
#include "tests/test_support.h"

using testing_support::HostLineEnd;
using testing_support::LogCapture;

namespace {

// Texts are compared whole, so spelling, tabs and the blanks before line feeds must match the
// table exactly.
const char kMessage8[] = "Launcher exist with an genetic error. Please check its log file for details.";
const char kMessage9[] =
    "Following argument can be used: \n -console\t\tprint all standard output into log file. \n"
    " -log <filename>\tUse giving log file instead. \n";

// The texts shown, in order, instead of boxes.
std::vector<std::string>& Shown() {
  // A static list, because the show function is a plain function pointer and can carry no state of
  // its own.
  static std::vector<std::string> shown;
  return shown;
}
void Record(const std::string& text) { Shown().push_back(text); }

class MessageDisplayTest : public testing::Test {
 protected:
  void SetUp() override {
    Shown().clear();
    previous_ = Messages::ReplaceShow(&Record);
    // Without this, Present would stop at the visibility check on POSIX and nothing would reach
    // Record.
    previousVisible_ = Messages::ReplaceVisible(+[] { return true; });
    NoMessage = false;
  }
  void TearDown() override {
    // The replaced functions outlive a test, so they are put back here for the tests that use the
    // real ones.
    Messages::ReplaceShow(previous_);
    Messages::ReplaceVisible(previousVisible_);
    NoMessage = false;
  }
  // The log text one INFO entry with that value leaves.
  static std::string Entry(const std::string& value) {
    // Line feeds inside the value are converted as well as the closing one: kMessage9 holds three,
    // so its entry has four host line ends.
    std::string stored;
    for (char c : "INFO: MessageDisplay=" + value + "\n") {
      stored += c == '\n' ? std::string(HostLineEnd()) : std::string(1, c);
    }
    return stored;
  }
  LogCapture log_;
  Messages::ShowFunction previous_ = nullptr;
  Messages::VisibleFunction previousVisible_ = nullptr;
};

// The one list of texts, as the host loads it (the program's own string table on Windows).
TEST(MessageTable, TextsById) {
  // Id 4 is expected with #1 and #2 still in place, since Load substitutes nothing;
  // MutexObj::Conflict fills them in.
  const std::vector<std::pair<int, std::string>> cases = {
      {1, "Tarvok Plover"},
      {2, "This argument does not exist."},
      {3, "Given Java does not exist or imcomplete."},
      {4, "The #2 cannot be invoked while the #1 is running."},
      {5, "This application does not support your platform."},
      {6, "This file is missing:"},
      {7, "Launcher failed to initialize."},
      {8, kMessage8},
      {9, kMessage9},
      {10, "System does not have enough disk space."},
      {11, "System does not have enough memory."},
      // The rest of the block and beyond hold nothing.
      {0, ""},
      {12, ""},
      {15, ""},
      {16, ""},
      {-1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(Messages::Load(c.first), c.second);
  }
}

TEST_F(MessageDisplayTest, CodesGiveTheirTextAndTheExtraAfterOneBlank) {
  struct Case {
    MessageCode code;
    std::string extra;
    std::string want;
  };
  // The last three codes are not in the mapping and get the general error, id 8. An empty extra
  // still leaves the joining blank at the end.
  const Case cases[] = {
      {-100, "C:\\Kit\\setup.ini", "This file is missing: C:\\Kit\\setup.ini"},
      {-101, "", "This application does not support your platform. "},
      {-103, "", "System does not have enough memory. "},
      {-104, "x", "System does not have enough disk space. x"},
      {-108, "", "Given Java does not exist or imcomplete. "},
      {-1000, "tail", std::string(kMessage9) + " tail"},
      {-107, "", std::string(kMessage8) + " "},
      {-1, "", std::string(kMessage8) + " "},
      {5, "", std::string(kMessage8) + " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    LogCapture log;
    Shown().clear();
    MessageDisplay(100, c.code, c.extra);
    EXPECT_EQ(Shown(), std::vector<std::string>{c.want});
    EXPECT_EQ(log.Entries().size(), 1u);
    std::string text = log.Text();
    std::string entry = Entry(c.want);
    // Must stop the test on failure: with a shorter text the subtraction below would wrap round
    // and substr would throw.
    ASSERT_GE(text.size(), entry.size());
    EXPECT_EQ(text.substr(text.size() - entry.size()), entry);
  }
}

TEST_F(MessageDisplayTest, EmptyTextNeitherShownNorLogged) {
  // Code -106 selects id 12, which has no text. MessageText then returns empty without appending
  // the extra, so MessageDisplay returns before both the box and the log.
  MessageDisplay(100, -106, "extra");
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(log_.Text(), "");
}

TEST_F(MessageDisplayTest, BoxOnlyForWindowedModeWithoutNoMessage) {
  struct Case {
    int mode;
    bool noMessage;
    bool shown;
  };
  // Only mode 100 counts as windowed, so 200 and 0 show nothing; the third row has the right mode
  // but is silenced by NoMessage.
  const Case cases[] = {{100, false, true}, {200, false, false}, {100, true, false}, {0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.noMessage);
    LogCapture log;
    Shown().clear();
    NoMessage = c.noMessage;
    MessageDisplay(c.mode, -101, "");
    EXPECT_EQ(Shown().size(), c.shown ? 1u : 0u);
    // The entry is expected in every row, shown or not.
    EXPECT_EQ(log.Entries(), std::vector<std::string>{
                                 "INFO: MessageDisplay=This application does not support your platform. "});
  }
}

// The real presentation: a box on Windows (headless Wine returns at once); nothing on
// POSIX, which has no boxes (the run's stop line tells the caller there).
TEST(MessagePresent, RealShowWhereABoxIsDue) {
  LogCapture log;
  NoMessage = false;
  // On POSIX both modes leave standard error empty, for different reasons: 200 is not windowed,
  // while 100 reaches Present and stops at the visibility check.
  for (int mode : {200, 100}) {
    testing::internal::CaptureStderr();
    MessageDisplay(mode, -100, "/kit/setup.ini");
    std::string err = testing::internal::GetCapturedStderr();
#ifndef _WIN32
    EXPECT_EQ(err, "");
#endif
  }
  EXPECT_EQ(log.Entries().size(), 2u);
}

}  // namespace
