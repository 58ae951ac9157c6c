// The script that removes a folder after the launcher has finished, and then itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Run {
// Writes the script beside the clean directory; its path, or empty when none was written.
std::string CreateCleanProc(std::string cleanDir);
}  // namespace Run

namespace CleanScript {

// Where the script goes and what it removes, from the clean directory's full path (made
// lexically: no ".", no "..", no repeated separators): root is the full path's folder
// with its final separator, target the full path itself, so that the removal names the
// folder meant wherever the script is started. False when the full path has no folder
// part or no name (the file-system root).
bool SplitRoot(const std::string& fullPath, char sep, std::string* root, std::string* target);

// ".bat" under the Windows rules, ".sh" under the POSIX rules.
const char* Extension(bool windows);

// The C runtime's rand() from its first seed (the launcher never seeds it, so the numbers
// of its script names follow these sequences), drawn as each host's runtime draws it:
// under the Windows rules msvcrt's (the UCRT's is the same), under the POSIX rules
// glibc's. A check of a kit for another host draws that host's numbers here.
class RuntimeRand {
 public:
  explicit RuntimeRand(bool windows);
  int Next();

 private:
  bool windows_;
  unsigned long state_ = 1;       // msvcrt
  std::uint32_t table_[34] = {};  // glibc: the last 34 values of its additive sequence
  std::size_t at_ = 0;
};

// "clean_<application name>_<number><extension>".
std::string ScriptName(const std::string& applicationName, int number, const std::string& extension);

// The Windows batch text, lines ending in CR LF: paths in double quotes, "%" doubled; a
// two-second wait that every Windows from 7 on has, and a stop when root cannot be
// entered. The paths as cmd is to read them (see ForCmd).
std::string BatchText(const std::string& root, const std::string& target, const std::string& script);
// The POSIX shell text: paths in single quotes, embedded quotes escaped.
std::string ShellText(const std::string& root, const std::string& target, const std::string& script);

// cmd reads a batch file in the OEM code page, while the launcher's paths are in the ANSI
// code page. The host's conversions: a text's OEM form, false where a character has
// none; and a path's short (8.3) form, false where the system gives none.
struct CmdConversions {
  std::function<bool(const std::string& ansi, std::string* oem)> toOem;
  std::function<bool(const std::string& path, std::string* shortPath)> shortPath;
};
// A path as cmd must read it: its OEM form, or where a character has none the OEM form
// of its short path. False when neither can be written.
bool CmdPath(const std::string& path, const CmdConversions& host, std::string* out);
// BatchText with every path written for cmd: root and target by CmdPath, the script as
// root's form and its own name in OEM (it does not exist yet). False, with the path that
// cannot be written in *failed, when one cannot.
bool ForCmd(const std::string& root, const std::string& target, const std::string& script,
            const CmdConversions& host, std::string* text, std::string* failed);

// The script text by the rules given: under the Windows rules ForCmd with the
// conversions given, under the POSIX rules ShellText (true).
bool Text(bool windows, const std::string& root, const std::string& target, const std::string& script,
          const CmdConversions& cmd, std::string* text, std::string* failed);

std::string BatchQuote(const std::string& path);
std::string ShellQuote(const std::string& path);

}  // namespace CleanScript
