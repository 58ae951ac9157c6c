#include "process/console_redirect.h"

#include <windows.h>

#include <cstdio>

#include "process/log_scopes.h"

namespace testing_support {

ConsoleRedirect::ConsoleRedirect(To to, const std::string& file) {
  std::fflush(stdout);
  saved_ = reinterpret_cast<long long>(GetStdHandle(STD_OUTPUT_HANDLE));
  HANDLE h = nullptr;
  if (to == To::kFile) {
    h = CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    // Failure becomes null, so the destructor's zero test skips the close and the scope behaves
    // like kNone.
    if (h == INVALID_HANDLE_VALUE) h = nullptr;
  } else if (to == To::kBrokenPipe) {
    HANDLE reader = nullptr;
    if (CreatePipe(&reader, &h, nullptr, 0)) CloseHandle(reader);
  }
  ours_ = reinterpret_cast<long long>(h);
  SetStdHandle(STD_OUTPUT_HANDLE, h);
}

ConsoleRedirect::~ConsoleRedirect() {
  // Restored first, so the standard handle never names one closed here.
  SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(saved_));
  if (ours_) CloseHandle(reinterpret_cast<HANDLE>(ours_));
}

const char* ConsoleRedirect::NoneScope() { return LogScope::kConsoleNull; }

}  // namespace testing_support
