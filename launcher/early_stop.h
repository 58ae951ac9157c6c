// The console line of a launch that stops before any child starts: the log lives in a
// per-user folder, so a console user is told on standard error why, with the status and
// where the log is.
#pragma once

#include <string>

#include "env/env_calls.h"
#include "process/run_failure.h"

// "<application>: <text> (status <n>, log <log file>)"; the log part only when a log file
// is known. The text is trimmed and kept on one line.
std::string EarlyStopLine(const std::string& application, const std::string& text, int status,
                          const std::string& logFile);

// Whether the line is written: by the console launcher only (the windowed one shows its
// message boxes), and not with "-nomessage".
bool EarlyStopLineShown(int launcherMode, bool noMessage);

// Writes the line on standard error when it is shown, for this launcher and its log (named
// only when something of this run has reached it).
void ReportEarlyStop(int launcherMode, const std::string& text, int status);

// The text for a child that could not be started, or whose end could not be waited for:
// the program the command line names and the system's words for the failure.
std::string ChildFailureText(const std::string& commandLine, const ExeProc::Failure& failure);

// The text for a launcher path that the system answered cut.
std::string ModulePathCutText(const std::string& cutPath);
// The text for a launcher path with characters that the ANSI code page lacks and no short
// form without them.
std::string ModulePathOutsideCodePageText(const std::string& path);

// The text for a folder the system names (TMP, USERPROFILE, the current folder, a path made
// full against it) that has no form in the ANSI code page: what named it and its text there.
std::string UnconvertedFolderText(const EnvCalls::UnconvertedFolder& lost);

// The end of a launch whose memory ran out, wherever that happened: the message for code
// -103 ("System does not have enough memory.") logged, the console line, the closing
// entry and the exit status -103, as when the property list cannot be built. Called by
// the launcher's operator new (launcher/out_of_memory.cpp) in place of a std::bad_alloc
// that nothing in the launcher catches.
[[noreturn]] void StopForLackOfMemory();

// The report of an entry point whose launcher path could not be determined at all (status
// 7): no log is known yet; the options are read from the arguments for "-nomessage".
void ReportInitFailure(int argc, const char* const* argv);
