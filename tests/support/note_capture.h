// The environment room's notes (env/notes.h) of a scope, in the form the log gives them
// ("INFO: scope=value", "WARNING: scope=value"): for the tests of the rooms below the log,
// which check what the queries tell without the log itself.
#pragma once

#include <string>
#include <vector>

#include "env/notes.h"

namespace testing_support {

class NoteCapture {
 public:
  NoteCapture() : outer_(Current()), savedWriter_(EnvNotes::SetWriter(&Write)) { Current() = this; }
  ~NoteCapture() {
    EnvNotes::SetWriter(savedWriter_);
    Current() = outer_;
  }
  NoteCapture(const NoteCapture&) = delete;
  NoteCapture& operator=(const NoteCapture&) = delete;
  const std::vector<std::string>& Entries() const { return entries_; }

 private:
  static NoteCapture*& Current() {
    static NoteCapture* current = nullptr;
    return current;
  }
  static void Write(EnvNotes::Level level, const std::string& scope, const std::string& value) {
    const char* mark = level == EnvNotes::Level::kWarning ? "WARNING: " : "INFO: ";
    Current()->entries_.push_back(mark + scope + "=" + value);
  }

  NoteCapture* outer_;
  EnvNotes::Writer savedWriter_;
  std::vector<std::string> entries_;
};

}  // namespace testing_support
