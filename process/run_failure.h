// Why a run of the child ended without an exit code of the child's: the call that failed,
// the system's code and the system's own words for it.
#pragma once

#include <string>

#include "env/system.h"

namespace ExeProc {

using Failure = ChildFailure;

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
