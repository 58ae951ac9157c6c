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

void Show(const std::string& text) { MessageBoxA(nullptr, text.c_str(), "Error", MB_OK); }

}  // namespace Messages
