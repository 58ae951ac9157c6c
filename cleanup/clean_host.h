// What the clean-up script needs from the host. One implementation per host
// (clean_host_win32.cpp, clean_host_posix.cpp).
#pragma once

#include <string>

namespace CleanHost {

// ".bat" on Windows, ".sh" on POSIX.
extern const char* const kScriptExtension;

// The full path of the clean directory (a file will do), made without "." and "..",
// when the system finds exactly it; false for a missing name, a name ending in a
// separator or a pattern.
bool Find(const std::string& cleanDir, std::string* fullPath);

// The script text for this host; false, with the path in *failed, when a path cannot be
// written so that the script's interpreter reads it as meant.
bool ScriptText(const std::string& root, const std::string& target, const std::string& script,
                std::string* text, std::string* failed);

enum class Written { kDone, kTaken, kOpenFailed, kWriteFailed };
// Creates a file of that name, only if no file, folder or link of that name exists, and
// writes the text into it (an executable script on POSIX). A failed write removes the
// file again. *error receives the system's code for kOpenFailed and kWriteFailed.
Written WriteNew(const std::string& path, const std::string& text, int* error);

}  // namespace CleanHost
