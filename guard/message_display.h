// Coded messages from the launcher's string table, shown and logged.
#pragma once

#include <string>

using MessageCode = int;

// Shows (windowed launcher only, unless "-nomessage") and logs the message for the code
// with the extra text appended after one blank. Nothing at all for an empty text.
void MessageDisplay(int launcherMode, MessageCode code, std::string extra);

// The string-table id a message code selects.
int MessageIdForCode(MessageCode code);

// The text MessageDisplay shows and logs for the code: the string-table text, one blank
// and the extra text; empty when the table has no text for the code.
std::string MessageText(MessageCode code, const std::string& extra);

namespace Messages {

// String-table ids used by name.
enum : int { kConflictId = 4 };

// The text of a string-table id; empty when the table has none. Host facility: the
// executable's own string table on Windows, the same texts compiled in on POSIX.
std::string Load(int id);
// Shows a text to the user: a message box (caption "Error", one OK button, owned by the
// console window and brought to the front) on Windows, the text and a line end on
// standard error on POSIX. Host facility.
void Show(const std::string& text);
// Whether a shown text can reach a person: on Windows whether the process's window
// station is visible (not so for a service or a program run as SYSTEM in session 0,
// where a box would wait for ever); never on POSIX, which has no boxes (the run's stop
// line on standard error tells the caller). Host facility.
bool Visible();

// Where the launcher shows a text: through the run's effects (Show, for the launcher
// itself), unless a test has put another function in their place; only where the run's
// reads say the display is visible (Visible, for the launcher itself), else nothing (the
// callers log the text anyway). Replace returns the function in use; a null function (or
// Show, or Visible) gives the place back to the run's effects and reads.
using ShowFunction = void (*)(const std::string& text);
using VisibleFunction = bool (*)();
void Present(const std::string& text);
ShowFunction ReplaceShow(ShowFunction show);
VisibleFunction ReplaceVisible(VisibleFunction visible);

}  // namespace Messages
