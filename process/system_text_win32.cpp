/*
 * Supplies SystemErrorText on Windows; a code without a message gives an empty string, which
 * CodeWithText shows as the bare number.
 */
#include <windows.h>

#include "process/run_failure.h"

namespace ExeProc {

std::string SystemErrorText(int code) {
  char* text = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string out = n != 0 && text ? std::string(text, n) : std::string();
  // FormatMessageA allocated this buffer, so it is released once copied.
  if (text) LocalFree(text);
  return OneLine(out);
}

}  // namespace ExeProc
