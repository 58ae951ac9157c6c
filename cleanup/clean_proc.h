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

// Whether the clean directory the option parse left is the folder the caller named:
// `given` is the text that followed "-cleandir" in the caller's arguments, quotes taken
// off (Options::GivenValue). Another option's name cut out of the value, or a blank
// trimmed off it, names another folder. Under the Windows rules blanks at the end are no
// part of a name (the system drops them); under the POSIX rules they are.
bool NamedAsGiven(const std::string& cleanDir, const std::string& given, bool windows);

// Whether a file's final path (GetFinalPathNameByHandle) is `name` in the folder whose
// final path is folderFinal: the file made is the one named, reached through no link at
// its name. Letter case aside, as the file system compares.
bool FinalPathNames(const std::string& folderFinal, const std::string& name, const std::string& fileFinal);

// "clean_<application name>_<number><extension>".
std::string ScriptName(const std::string& applicationName, std::uint64_t number, const std::string& extension);

// The script's number for the draw-th draw (from 0) of 64 random bits: a number from 0 to
// 32767 for the first kShortNumberDraws draws, the whole 64 bits after them, so that a
// folder filled with every short name still gets a script. Past kNumberDraws draws in all
// no script is written.
constexpr int kShortNumberDraws = 64;
constexpr int kNumberDraws = kShortNumberDraws + 32;
std::uint64_t ScriptNumber(std::uint64_t bits, int draw);

// The Windows batch text, lines ending in CR LF: no echo, delayed expansion off (so that
// a "!" in a path stays one whatever cmd's defaults), paths in double quotes, "%"
// doubled; a two-second wait by the system folder's ping (never a program of the
// current folder), and a stop when root cannot be entered. A root on a network path
// (\\server\share\...) is entered with pushd, which maps it to a drive (cd cannot enter
// it), and left with popd before the script removes itself. The paths as cmd is to read
// them (see ForCmd).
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
