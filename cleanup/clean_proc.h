// The script that removes a folder after the launcher has finished, and then itself.
#pragma once

#include <string>

namespace Run {
// Writes the script beside the clean directory; its path, or empty when none was written.
std::string CreateCleanProc(std::string cleanDir);
}  // namespace Run

namespace CleanScript {

// Where the script goes and what its removal line names, from the clean directory as
// written and its full path: root is the full path's folder with its final separator;
// target is the directory as written when that is a fully qualified path, else its name
// within root (what it resolves to once the script is in root). False when the full path
// has no folder part or no name.
bool SplitRoot(const std::string& cleanDir, const std::string& fullPath, bool fullyQualified, char sep,
               std::string* root, std::string* target);

// Whether a path names the same place whatever the current drive and directory: under the
// Windows rules a drive letter, colon and separator, or two separators (a share); under
// the POSIX rules a leading "/".
bool IsFullyQualified(const std::string& path, bool windows);

// ".bat" under the Windows rules, ".sh" under the POSIX rules.
const char* Extension(bool windows);
// The script text by those rules: BatchText or ShellText.
std::string Text(bool windows, const std::string& root, const std::string& target, const std::string& script);

// "clean_<application name>_<number><extension>".
std::string ScriptName(const std::string& applicationName, int number, const std::string& extension);

// The Windows batch text, lines ending in CR LF: paths in double quotes, "%" doubled.
std::string BatchText(const std::string& root, const std::string& target, const std::string& script);
// The POSIX shell text: paths in single quotes, embedded quotes escaped.
std::string ShellText(const std::string& root, const std::string& target, const std::string& script);

std::string BatchQuote(const std::string& path);
std::string ShellQuote(const std::string& path);

}  // namespace CleanScript
