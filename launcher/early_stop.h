// The console line of a launch that stops before any child starts: the log lives in a
// per-user folder, so a console user is told on standard error why, with the status and
// where the log is.
#pragma once

#include <string>

// "<application>: <text> (status <n>, log <log file>)"; the log part only when a log file
// is known. The text is trimmed and kept on one line.
std::string EarlyStopLine(const std::string& application, const std::string& text, int status,
                          const std::string& logFile);

// Whether the line is written: by the console launcher only (the windowed one shows its
// message boxes), and not with "-nomessage".
bool EarlyStopLineShown(int launcherMode, bool noMessage);

// Writes the line on standard error when it is shown, for this launcher and its log.
void ReportEarlyStop(int launcherMode, const std::string& text, int status);

// The text for a launcher path that the system answered cut.
std::string ModulePathCutText(const std::string& cutPath);
// The text for a launcher path with characters that the ANSI code page lacks and no short
// form without them.
std::string ModulePathOutsideCodePageText(const std::string& path);

// The report of an entry point whose launcher path could not be determined at all (status
// 7): no log is known yet; the options are read from the arguments for "-nomessage".
void ReportInitFailure(int argc, const char* const* argv);
