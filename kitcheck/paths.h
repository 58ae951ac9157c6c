// Path rules of both hosts as portable code, for judging a kit by the rules of a host
// other than the one kitcheck runs on, and the mapping between this machine's paths and
// that host's notation: a POSIX path is what Wine shows a Windows program ("/tmp/kit" is
// "Z:\tmp\kit"); a Windows path on the current drive is, for the POSIX rules, the same
// path without its drive ("C:\kits\x" is "/kits/x").
#pragma once

#include <string>

namespace KitPaths {

// ---- Windows rules ----

// "C:\..." (or "C:/..."), or a share ("\\server\share").
bool WinIsFullyQualified(const std::string& path);
// The full path GetFullPathNameA makes of path, relative names taken against cwd (a full
// path): "/" becomes "\", "." and ".." are folded, a rooted path ("\x") lies on cwd's
// drive, "C:x" in cwd when cwd is on drive C and at C's root otherwise, trailing dots and
// blanks leave the last name. Empty when the result would hold 260 characters or more.
std::string WinFullPath(const std::string& path, const std::string& cwd);
// The launcher's own path as Windows tells it to the launcher (GetModuleFileNameA into
// Host::kWindowsModulePathBuffer characters): one that does not fit with its closing NUL
// is cut to the characters that do, and *cut is set.
std::string WinModulePath(const std::string& fullPath, bool* cut);

// ---- POSIX rules ----

// "/" and the path with "." and ".." folded, relative names taken against cwd; links are
// not resolved. A final "/" stays.
std::string PosixFullPath(const std::string& path, const std::string& cwd);

// ---- Between notations ----

// A POSIX path as a Windows program under Wine sees it: drive Z, backslashes.
std::string WineView(const std::string& posixPath);
// The POSIX path behind a Windows full path on drive Z (either letter case); false for a
// path on another drive or a share.
bool FromWineView(const std::string& windowsPath, std::string* posixPath);
// A Windows full path as the POSIX rules name it: without its drive, "/" for "\".
// False for a share.
bool PosixViewOf(const std::string& windowsPath, std::string* posixPath);
// A POSIX full path as a path on the given drive ("C:").
std::string OnDrive(const std::string& drive, const std::string& posixPath);

// A name that stands for a folder of the judged host that this machine cannot show, as the
// recorder gives it for a variable this machine lacks: "%TMP%", "%TEMP%" or
// "%USERPROFILE%" under the Windows rules, "$HOME" under the POSIX rules, alone or
// followed by a separator and more.
bool IsSymbolic(const std::string& path, bool windows);

}  // namespace KitPaths
