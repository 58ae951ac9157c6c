// Why a run of the child ended without an exit code of the child's: the call that failed,
// the system's code and the system's own words for it.
#pragma once

#include <string>

namespace ExeProc {

struct Failure {
  enum class Stage { kNone, kStart, kWait };
  Stage stage = Stage::kNone;  // kStart: no child ran; kWait: it ran, its end was lost
  int code = 0;                // errno on POSIX, the last error on Windows
  std::string text;            // the system's words for the code
};

// The system's words for an error code (strerror; FormatMessageA from the system's
// message table on Windows), without a line end.
std::string SystemErrorText(int code);

// A message of the system made one line: the line ends at its end cut off, others made blanks.
std::string OneLine(std::string text);

// "2 (No such file or directory)": the value of the log entry of a failed call.
std::string CodeWithText(int code);

// Records a failure where one is asked for, and returns the log value for it.
std::string Fail(Failure* failure, Failure::Stage stage, int code);

}  // namespace ExeProc
