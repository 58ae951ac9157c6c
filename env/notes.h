// What the environment queries find worth telling: a fall-back taken, a location that
// cannot be used. The queries sit below the log and do not write it themselves; the log
// puts a writer in place when the program starts (log/logger.cpp), and each note becomes
// a log entry at the moment the query makes it.
#pragma once

#include <string>

namespace EnvNotes {

enum class Level { kInfo, kWarning };
using Writer = void (*)(Level level, const std::string& scope, const std::string& value);

// Puts a writer in place and returns the one before (null: the notes are dropped).
Writer SetWriter(Writer writer);

void Info(const std::string& scope, const std::string& value);
void Warning(const std::string& scope, const std::string& value);

}  // namespace EnvNotes
