// Coded messages from the launcher's string table, shown and logged.
#pragma once

#include <string>

using MessageCode = int;

// Shows (windowed launcher only, unless "-nomessage") and logs the message for the code
// with the extra text appended after one blank.
void MessageDisplay(int launcherMode, MessageCode code, std::string extra);

// The string-table id a message code selects.
int MessageIdForCode(MessageCode code);

namespace Messages {
// The text of a string-table id; empty when the table has none.
std::string Load(int id);
// Shows a text to the user: a message box on Windows, standard error on POSIX.
void Show(const std::string& text);
}  // namespace Messages
