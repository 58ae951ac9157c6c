/*
 * Works on the text of paths and keeps no state between calls. Both full-path makers go the same
 * way: join a relative path to cwd, split at the separators, fold the names, then write them back
 * with one separator before each. The Windows one first takes the root off, so that ".." cannot
 * climb out of a drive or share. The functions between notations just swap separators and add or
 * drop a drive.
 */
#include "kitcheck/paths.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "env/host_env.h"

namespace KitPaths {

namespace {

bool IsWinSep(char c) { return c == '\\' || c == '/'; }
// Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61) and brings no other character into the range:
// '@' becomes 0x60 and '[' 0x7B, just outside it.
bool IsLetter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool HasDrive(const std::string& p) { return p.size() >= 2 && IsLetter(p[0]) && p[1] == ':'; }

// Empty names are kept: "/a//b/" gives "", "a", "", "b", "". Fold drops them later, so doubled
// separators from joining do no harm.
std::vector<std::string> Split(const std::string& s, bool (*isSep)(char)) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : s) {
    if (isSep(c)) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

// The names of a path folded: empty names and "." dropped, ".." takes the one before
// (never above the root).
std::vector<std::string> Fold(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& n : names) {
    if (n.empty() || n == ".") continue;
    if (n == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(n);
  }
  return out;
}

bool IsPosixSep(char c) { return c == '/'; }

// The root of a Windows full path ("C:" or "\\server\share") and what follows it; false
// for a share path cut short (no share, or not even a server), which the system leaves
// as it is.
bool SplitRoot(const std::string& full, std::string* root, std::string* rest) {
  if (HasDrive(full)) {
    *root = full.substr(0, 2);
    *rest = full.substr(2);
    return true;
  }
  // A share: two separators, the server, a separator, the share.
  std::size_t i = 2;
  int names = 0;
  while (i < full.size() && names < 2) {
    std::size_t j = i;
    while (j < full.size() && !IsWinSep(full[j])) ++j;
    ++names;
    // Steps over the separator after the server but stops at the one after the share, so that rest
    // keeps it: "\\server\share\x" ends with i at 14 and rest "\x".
    i = std::min(j + (names < 2 ? 1 : 0), full.size());
  }
  std::string r = "\\\\" + full.substr(2, i - 2);
  for (char& c : r) {
    if (c == '/') c = '\\';
  }
  *root = r;
  *rest = full.substr(i);
  // The second name can be empty, as in "\\server\\x": two names are counted, but the root ends in
  // a separator and is refused.
  return names == 2 && r.back() != '\\';
}

}  // namespace

std::string WinModulePath(const std::string& fullPath, bool* cut) {
  *cut = Host::AnswerFillsBuffer(fullPath.size(), Host::kWindowsModulePathBuffer);
  return *cut ? fullPath.substr(0, Host::kWindowsModulePathBuffer - 1) : fullPath;
}

bool WinIsFullyQualified(const std::string& path) {
  if (path.size() >= 2 && IsWinSep(path[0]) && IsWinSep(path[1])) return true;
  return path.size() >= 3 && HasDrive(path) && IsWinSep(path[2]);
}

std::string WinFullPath(const std::string& path, const std::string& cwd) {
  if (path.empty()) return std::string();
  std::string joined;
  if (WinIsFullyQualified(path)) {
    joined = path;
  } else if (IsWinSep(path[0])) {
    std::string root, rest;
    SplitRoot(cwd, &root, &rest);
    joined = root + path;
  } else if (HasDrive(path)) {
    // The drive letters are compared without regard to case, so "c:rel" in "C:\work" becomes
    // "C:\work\rel".
    bool sameDrive = HasDrive(cwd) && (cwd[0] | 0x20) == (path[0] | 0x20);
    joined = sameDrive ? cwd + "\\" + path.substr(2) : path.substr(0, 2) + "\\" + path.substr(2);
  } else {
    joined = cwd + "\\" + path;
  }
  std::string root, rest;
  if (!SplitRoot(joined, &root, &rest)) {
    for (char& c : joined) {
      if (c == '/') c = '\\';
    }
    return joined.size() >= 260 ? std::string() : joined;
  }
  if (HasDrive(root)) root[0] = static_cast<char>(root[0] & ~0x20);
  std::vector<std::string> names = Fold(Split(rest, IsWinSep));
  // Trimming comes after folding, when "." and ".." are gone; a last name of nothing but dots and
  // blanks, such as "...", disappears whole.
  if (!names.empty()) {
    std::string& last = names.back();
    while (!last.empty() && (last.back() == '.' || last.back() == ' ')) last.pop_back();
    if (last.empty()) names.pop_back();
  }
  std::string out = root;
  for (const std::string& n : names) out += "\\" + n;
  // Asked of rest, since Fold has already dropped the empty name that a final separator leaves.
  bool trailing = !rest.empty() && IsWinSep(rest.back()) && !names.empty();
  // A drive's root always ends in a separator; a share's only where one was written.
  if (names.empty() ? HasDrive(root) || !rest.empty() : trailing) out += "\\";
  return out.size() >= 260 ? std::string() : out;
}

std::string PosixFullPath(const std::string& path, const std::string& cwd) {
  if (path.empty()) return std::string();
  std::string joined = path[0] == '/' ? path : cwd + "/" + path;
  std::string out;
  for (const std::string& n : Fold(Split(joined, IsPosixSep))) out += "/" + n;
  // Needed for a path such as "/..", which folds to nothing and has no final "/" to restore below.
  if (out.empty()) return "/";
  if (joined.back() == '/') out += "/";
  return out;
}

std::string WineView(const std::string& posixPath) {
  std::string out = "Z:" + posixPath;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

bool FromWineView(const std::string& windowsPath, std::string* posixPath) {
  if (!HasDrive(windowsPath) || (windowsPath[0] | 0x20) != 'z') return false;
  return PosixViewOf(windowsPath, posixPath);
}

bool PosixViewOf(const std::string& windowsPath, std::string* posixPath) {
  if (!HasDrive(windowsPath)) return false;
  std::string out = windowsPath.substr(2);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  // A bare "C:" becomes "/", so the result is always rooted.
  if (out.empty() || out[0] != '/') out = "/" + out;
  *posixPath = out;
  return true;
}

std::string OnDrive(const std::string& drive, const std::string& posixPath) {
  std::string out = drive + posixPath;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

bool IsSymbolic(const std::string& path, bool windows) {
  static const char* const kWindows[] = {"%TMP%", "%TEMP%", "%USERPROFILE%"};
  static const char* const kPosix[] = {"$HOME"};
  auto standsFor = [&](const std::string& name) {
    // A match of the prefix alone is not enough: "$HOMEX" is an ordinary name. The size test comes
    // first, so the character after the name is read only when there is one.
    return path.compare(0, name.size(), name) == 0 &&
           (path.size() == name.size() || path[name.size()] == '/' || (windows && path[name.size()] == '\\'));
  };
  if (windows) return std::any_of(std::begin(kWindows), std::end(kWindows), standsFor);
  return std::any_of(std::begin(kPosix), std::end(kPosix), standsFor);
}

}  // namespace KitPaths
