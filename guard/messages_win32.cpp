#include <windows.h>

#include "guard/message_display.h"

namespace Messages {

std::string Load(int id) {
  // A string-table entry holds at most 65535 wide characters; two bytes each at most in
  // the ANSI code page.
  static char buffer[2 * 65535 + 1];
  int n = LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(id), buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// In front of the console it belongs to, not behind it.
void Show(const std::string& text) {
  MessageBoxA(GetConsoleWindow(), text.c_str(), "Error", MB_OK | MB_SETFOREGROUND);
}

// A box on a window station nobody sees (a service's, session 0's) would wait for ever.
// Unknown counts as not visible: the text is in the log either way.
bool Visible() {
  USEROBJECTFLAGS flags = {};
  DWORD needed = 0;
  HWINSTA station = GetProcessWindowStation();
  return station && GetUserObjectInformationA(station, UOI_FLAGS, &flags, sizeof flags, &needed) &&
         (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace Messages
