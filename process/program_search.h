// Which file a start of the child runs: the one look-up of the program a command line
// names, by the rules of the host in force, asked of the reads in use (SystemReads). The
// POSIX launcher starts what it finds; kitcheck predicts the start on either host with it.
// The Windows launcher leaves the search to CreateProcess, whose documented order the
// Windows rules here follow.
//
// Windows: ".exe" is added to a name without an extension. A name without a folder is
// looked for in the launcher's folder, the current folder, the system folders (System32,
// System, the Windows folder) and the folders of PATH; a relative name with a folder in
// the launcher's folder, then the current one (SearchPath's order for such a name); a
// name starting with ".\" or "..\" in the current folder only; a full name as it stands.
// An unquoted command line is tried at every blank, shortest first.
//
// POSIX: a name without "/" is looked for beside the launcher, then in the folders of
// PATH ("/bin:/usr/bin" when PATH is unset; an empty entry is the working folder); a
// relative name with a folder beside the launcher, then against the working folder; a
// name starting with "./" or "../" against the working folder only; a full path as it
// stands.
#pragma once

#include <string>
#include <vector>

namespace ProgramSearch {

// Where the search may look, as the host tells it.
struct Places {
  std::string launcherDir;              // the folder of the launcher's own program
  std::string currentDir;               // the folder the child is started in
  std::vector<std::string> systemDirs;  // Windows: System32, System, the Windows folder
  std::vector<std::string> path;        // the folders of PATH, in order
  // The system folders and PATH are another machine's (kitcheck judging the other
  // host): a search that reaches them cannot tell, and neither can a look at a
  // script's interpreter.
  bool machineUnknown = false;
};

// This run's places: the launcher's folder, and the current folder and environment as
// the reads in use answer them.
Places Here();

// The places tried for one name (".exe" already added under the Windows rules), in order.
std::vector<std::string> Candidates(const std::string& name, const Places& places);

// What a start would make of the program.
enum class Why {
  kNone,                // found, and a start takes it
  kNoName,              // the command line names no program
  kMissing,             // not found where the search looks
  kFolder,              // a folder of that name
  kNoRunRight,          // POSIX: a file without the execute bit (or not a regular file)
  kNotWindowsProgram,   // Windows: a file that does not start as a program does ("MZ")
  kWindowsProgram,      // POSIX: a Windows program ("MZ")
  kNoInterpreterLine,   // POSIX: a file that is neither a program nor starts with "#!"
  kCarriageReturn,      // POSIX: a "#!" line ending in CR LF: the CR is part of the interpreter's name
  kCarriageReturnArgument,  // POSIX: the same after the interpreter's argument: exec starts the
                            // interpreter (env), which then finds no "name\r" (127)
  kInterpreterMissing,  // POSIX: the "#!" line names an interpreter that is not there
  kInterpreterNotRunnable,  // POSIX: the interpreter is there but cannot be run
  kUnknown,             // it lies where these reads cannot look
};

struct Result {
  Why why = Why::kMissing;
  std::string name;         // the name looked for (Windows: with ".exe" added)
  std::string path;         // the file found (or the first place that cannot be looked at)
  std::string interpreter;  // a script's interpreter, as its "#!" line names it
  // The error code the start would give: errno on POSIX, the last error on Windows; 0 none.
  int code = 0;
  // POSIX: path is the one to hand to exec (which then tells what is wrong with it);
  // false: no file to hand over, code says why.
  bool exec = false;
};

// The file a program name starts (its place, not what it holds).
Result Find(const std::string& program, const Places& places);
// The program of a whole command line: under the Windows rules a quoted one is that name
// and an unquoted one is tried at every blank; under the POSIX rules its first argument.
Result FindCommand(const std::string& commandLine, const Places& places);
// What the start makes of the file found, from its first bytes: CreateProcess's refusal of
// a file that is no program; exec's refusals of a file it cannot run (no "#!", a CR at the
// end of that line, a missing interpreter, a Windows program). Changes a found result only.
void Examine(Result* result, const Places& places);

}  // namespace ProgramSearch
