// What the clean-up script needs from the host. One implementation per host
// (clean_host_win32.cpp, clean_host_posix.cpp).
#pragma once

#include <string>

namespace CleanHost {

// The full path of the clean directory (a file will do) when the system finds exactly
// it; false for a missing name, a name ending in a separator or a pattern.
bool Find(const std::string& cleanDir, std::string* fullPath);

enum class Written { kDone, kTaken, kOpenFailed, kWriteFailed };
// Creates a file of that name, only if no file, folder or link of that name exists, and
// writes the text into it (an executable script on POSIX). A failed write removes the
// file again. *error receives the system's code for kOpenFailed and kWriteFailed.
Written WriteNew(const std::string& path, const std::string& text, int* error);

}  // namespace CleanHost
