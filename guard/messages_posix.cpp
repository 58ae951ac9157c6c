#include <cstdio>

#include "guard/message_display.h"

namespace {
struct Message {
  int id;
  const char* text;
};

// The same list the Windows resource is built from.
#define LAUNCHER_MESSAGE(id, text) {id, text},
const Message kMessages[] = {
#include "messages.def"
};
#undef LAUNCHER_MESSAGE
}  // namespace

namespace Messages {

std::string Load(int id) {
  for (const Message& m : kMessages) {
    if (m.id == id) return m.text;
  }
  return std::string();
}

// No message boxes here: a stop is told by the run's line on standard error, which the
// terminal or the caller's pipe shows.
bool Visible() { return false; }

// No message box here: the text goes to standard error.
void Show(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace Messages
