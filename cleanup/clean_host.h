// What the clean-up script needs from the host. One implementation per host
// (clean_host_win32.cpp, clean_host_posix.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "env/system.h"

namespace CleanHost {

// The full path of the clean directory (a file will do), made without "." and "..",
// when the system finds exactly it; false for a missing name, a name ending in a
// separator or a pattern. On POSIX the path as the system resolves it (realpath: ".."
// after a link leads where the link leads), so that what was found is what the script
// names.
bool Find(const std::string& cleanDir, std::string* fullPath);

// Whether the name is itself a link: a symbolic link on POSIX; a reparse point (a
// junction, a symbolic link, a mount point) on Windows. The final name is not followed.
bool IsLink(const std::string& path);

// The conversions that write a path for cmd (CleanScript::CmdConversions): the text in
// the OEM code page, character for character, false where a character has no OEM form
// (no best-fit look-alike is taken: it could name another file); and a path's short
// (8.3) form, false where the system gives none. POSIX has no code pages: the text as it
// stands, and no short forms.
bool ToOem(const std::string& ansi, std::string* oem);
bool ShortPath(const std::string& path, std::string* shortPath);

using Written = WriteNewResult;
// Creates a file of that name, only if no file, folder or link of that name exists (a
// link there is never followed, dangling or not), and writes the text into it (an
// executable script on POSIX). On Windows the file made must be the one at that name in
// its folder (CleanScript::FinalPathNames), else it is removed again (kOpenFailed). A
// failed write removes the file again. *error receives the system's code for
// kOpenFailed and kWriteFailed.
Written WriteNew(const std::string& path, const std::string& text, int* error);

// 64 bits from the system's random generator; false, after an ERROR entry
// "CleanHost::RandomNumber" with the system's code, when it gives none.
bool RandomNumber(std::uint64_t* bits);

}  // namespace CleanHost
