/*
 * Passes each note straight to the one process-wide writer, within the caller's own call; while no
 * writer is set the note is lost, not held back for a later one.
 */
#include "env/notes.h"

namespace EnvNotes {

namespace {
// Constant-initialised: in place before any program code runs.
Writer current = nullptr;

void Write(Level level, const std::string& scope, const std::string& value) {
  if (current != nullptr) current(level, scope, value);
}
}  // namespace

Writer SetWriter(Writer writer) {
  Writer before = current;
  current = writer;
  return before;
}

void Info(const std::string& scope, const std::string& value) { Write(Level::kInfo, scope, value); }
void Warning(const std::string& scope, const std::string& value) { Write(Level::kWarning, scope, value); }

}  // namespace EnvNotes
