// What the clean-up script needs from the host. One implementation per host
// (clean_host_win32.cpp, clean_host_posix.cpp).
#pragma once

#include <string>

#include "env/system.h"

namespace CleanHost {

// The full path of the clean directory (a file will do), made without "." and "..",
// when the system finds exactly it; false for a missing name, a name ending in a
// separator or a pattern.
bool Find(const std::string& cleanDir, std::string* fullPath);

// The conversions that write a path for cmd (CleanScript::CmdConversions): the text in
// the OEM code page, character for character, false where a character has no OEM form
// (no best-fit look-alike is taken: it could name another file); and a path's short
// (8.3) form, false where the system gives none. POSIX has no code pages: the text as it
// stands, and no short forms.
bool ToOem(const std::string& ansi, std::string* oem);
bool ShortPath(const std::string& path, std::string* shortPath);

using Written = WriteNewResult;
// Creates a file of that name, only if no file, folder or link of that name exists, and
// writes the text into it (an executable script on POSIX). A failed write removes the
// file again. *error receives the system's code for kOpenFailed and kWriteFailed.
Written WriteNew(const std::string& path, const std::string& text, int* error);

}  // namespace CleanHost
