// The checks of the command and of the child it starts.
#include <algorithm>

#include "env/mbcs.h"
#include "kitcheck/checks.h"
#include "kitcheck/paths.h"
#include "launcher/launch_command.h"
#include "process/command_split.h"

namespace KitCheck {

namespace {

// The launch keys of the command as the launcher looked them up.
LaunchKeys KeysOfTheCommand(const Report& r) {
  LaunchKeys keys;
  for (const KeyUse& k : r.keys) {
    const std::string lower = Lower(k.key);
    if (lower == "launchercmd") {
      keys.launcher = k.value;
    } else if (lower == "launcherargs") {
      keys.launcherArgs = k.value;
    } else if (lower == "classpath") {
      keys.classPath = k.value;
    } else if (lower == "mainclass") {
      keys.mainClass = k.value;
    } else if (MemberIndex(k.key, "javaargs_") > 0) {
      keys.javaArgs += k.value;
    } else if (MemberIndex(k.key, "addtlargs_") > 0) {
      keys.addtlArgs += k.value;
    }
  }
  return keys;
}

}  // namespace

// Judged once the command's keys have been read, whether or not a child follows.
void NothingConfigured(const CheckInput& in, Findings& out) {
  const Report& r = in.report;
  if (!KeyOf(r, "launchercmd") || Overflow(r.log) || !NothingToRun(KeysOfTheCommand(r))) return;
  out.Add("Nothing is configured to run: launchercmd, launcherargs, JavaArgs_, Classpath, MainClass and "
          "AddtlArgs_ are all empty: the launcher stops with -1 and starts no child.")
      .fix = "set launchercmd in [" + r.section +
             "] or in [default] (a check of the platform section too: [wx6] on 64-bit systems)";
}

namespace {

// The program of the command line as the judged host's start meets it.
struct ProgramStart {
  enum Case { kStarts, kUnnamed, kNotConfigured, kMissing, kCarriageReturnArgument, kNotExecutable } is = kStarts;
  const ChildStart* child = nullptr;
  std::string program;       // as the command line names it
  std::string section, key;  // where launchercmd is set, if it is
  std::string argument;      // the program, where no key names it
};

ProgramStart ProgramOf(const CheckInput& in) {
  ProgramStart p;
  if (in.recorder.children.empty()) return p;
  const ChildStart& c = in.recorder.children.front();
  p.child = &c;
  const bool named = CommandSplit::Program(in.report.commandLine, &p.program) && !p.program.empty();
  const int code = c.failure.stage == ExeProc::Failure::Stage::kNone ? 0 : c.failure.code;
  const KeyUse* cmd = KeyOf(in.report, "launchercmd");
  if (cmd && !cmd->value.empty()) {
    p.section = SectionOf(*cmd);
    p.key = "launchercmd";
  } else {
    p.argument = p.program;
  }
  const ProgramSearch::Why why = c.search.why;
  if (!named) {
    p.is = ProgramStart::kUnnamed;
  } else if (!in.recorder.ProgramConfigured() && code != 0) {
    p.is = ProgramStart::kNotConfigured;
  } else if (code == 2 && why == ProgramSearch::Why::kMissing) {
    p.is = ProgramStart::kMissing;
  } else if (why == ProgramSearch::Why::kCarriageReturnArgument) {
    p.is = ProgramStart::kCarriageReturnArgument;
  } else if (code != 0 && why != ProgramSearch::Why::kNone && why != ProgramSearch::Why::kMissing) {
    p.is = ProgramStart::kNotExecutable;
  }
  return p;
}

// Why exec or CreateProcess refuses the program at path, and the fix.
std::pair<std::string, std::string> Refusal(const ProgramSearch::Result& search, const std::string& path) {
  const std::string& interpreter = search.interpreter;
  switch (search.why) {
    case ProgramSearch::Why::kFolder:
      return {"is a folder", "name the program inside the folder"};
    case ProgramSearch::Why::kNoRunRight:
      return {"has no execute bit", "chmod +x " + path};
    case ProgramSearch::Why::kNotWindowsProgram:
      return {"is not a Windows program", "name the program's .exe (a Java runtime: bin\\java.exe)"};
    case ProgramSearch::Why::kWindowsProgram:
      return {"is a Windows program, which exec cannot run",
              "this program belongs to the Windows kit: name the POSIX one here (a Java runtime: bin/java)"};
    case ProgramSearch::Why::kNoInterpreterLine:
      return {"is neither a program nor a script with a #! line, which exec needs",
              "add #!/bin/sh (or the interpreter it is written for) as its first line"};
    case ProgramSearch::Why::kCarriageReturn:
      return {"has a #! line that ends in CR LF: exec looks for the interpreter \"" + interpreter +
                  "\\r\", which is not there",
              "save it with LF line ends (dos2unix " + path + ")"};
    case ProgramSearch::Why::kInterpreterMissing:
      return {"names the interpreter " + interpreter + " in its #! line, which is not there",
              "install " + interpreter + ", or name an interpreter that is there in the #! line"};
    default:
      return {"names the interpreter " + interpreter + " in its #! line, which cannot be run",
              "name an interpreter that can be run in the #! line"};
  }
}

}  // namespace

void ProgramNotFound(const CheckInput& in, Findings& out) {
  const ProgramStart p = ProgramOf(in);
  if (p.is == ProgramStart::kUnnamed) {
    out.Add("The command line names no program: the child cannot be started (-1).").fix =
        "set launchercmd in [" + in.report.section + "] or in [default]";
  } else if (p.is == ProgramStart::kMissing) {
    out.Add("The program " + p.program + " is not found: the child cannot be started (-1).", p.section, p.key,
            p.argument)
        .fix = "name the program's full path, or put it where the launcher looks";
  }
}

void LauncherCmdMissing(const CheckInput& in, Findings& out) {
  const ProgramStart p = ProgramOf(in);
  if (p.is != ProgramStart::kNotConfigured) return;
  const std::string& section = in.report.section;
  // Where launchercmd is set instead, if anywhere.
  std::string elsewhere;
  for (const Ini::Section& s : in.kit.doc) {
    for (const Ini::Key& k : s.keys) {
      if (Listed(k) && Lower(k.name) == "launchercmd" && !k.value.empty() && Lower(s.name) != Lower(section))
        elsewhere += std::string(elsewhere.empty() ? "" : ", ") + "[" + s.name + "]";
    }
  }
  out.Add("No launchercmd (nor launcherargs) for [" + section + "], the section the launcher reads: the first "
              "word of the command, " + p.program +
              ", is taken for the program, and the child cannot be started (-1)" +
              (elsewhere.empty() ? "; launchercmd is set nowhere." : "; launchercmd is set only in " + elsewhere + "."),
          section, "")
      .fix = "set launchercmd in [" + section + "] or in [default] (the runtime: launchercmd=runtime/bin/java)";
}

void ProgramNotExecutable(const CheckInput& in, Findings& out) {
  const ProgramStart p = ProgramOf(in);
  if (p.is == ProgramStart::kCarriageReturnArgument) {
    const ChildStart& c = *p.child;
    out.Add("The program " + c.programPath + " has a #! line that ends in CR LF: " + c.search.interpreter +
                " starts, but looks for its program's name with the CR at its end, which is not there (the child "
                "ends with 127).",
            p.section, p.key, p.argument)
        .fix = "save it with LF line ends (dos2unix " + c.programPath + ")";
  } else if (p.is == ProgramStart::kNotExecutable) {
    const std::string path = p.child->programPath.empty() ? p.program : p.child->programPath;
    const auto refusal = Refusal(p.child->search, path);
    out.Add("The program " + path + " " + refusal.first + ": the child cannot be started (-1, " +
                p.child->failure.text + ").",
            p.section, p.key, p.argument)
        .fix = refusal.second;
  }
}

namespace {

// The operands of a Java runtime's command that name files: its class-path lists, and its
// -jar file (null where none); none when the program is no Java runtime.
struct JavaOperands {
  std::vector<std::string> classPaths;
  const std::string* jar = nullptr;
};

JavaOperands JavaOperandsOf(const std::vector<std::string>& argv) {
  JavaOperands found;
  if (argv.empty()) return found;
  std::string program = Lower(argv[0]);
  const std::size_t slash = program.find_last_of("\\/");
  program = program.substr(slash == std::string::npos ? 0 : slash + 1);
  if (program != "java" && program != "javaw" && program != "java.exe" && program != "javaw.exe") return found;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    const bool hasNext = i + 1 < argv.size();
    if ((a == "-cp" || a == "-classpath" || a == "--class-path") && hasNext) {
      found.classPaths.push_back(argv[++i]);
      continue;
    }
    if (a == "-jar") {
      if (hasNext) found.jar = &argv[i + 1];
      return found;
    }
    if (a.empty() || a[0] != '-') return found;  // the main class: the runtime's options end here
    if (a == "-p" || a == "--module-path" || a == "--add-modules" || a == "-m" || a == "--module") ++i;
  }
  return found;
}

// The path, taken against the current directory, is certainly not there.
bool Missing(const CheckInput& in, Findings& out, const std::string& path) {
  const Recorder::Seen seen = in.recorder.Look(in.recorder.Full(path));
  if (seen == Recorder::Seen::kUnknown) out.NotChecked(path);
  return seen == Recorder::Seen::kMissing;
}

}  // namespace

void ClassPathMissing(const CheckInput& in, Findings& out) {
  const Report& r = in.report;
  const char listSep = in.recorder.windows() ? ';' : ':';
  for (const std::string& list : JavaOperandsOf(r.argv).classPaths) {
    for (std::size_t start = 0;;) {
      const std::size_t end = list.find(listSep, start);
      std::string entry = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!entry.empty() && entry.back() == '*') entry.pop_back();
      if (!entry.empty() && Missing(in, out, entry)) {
        out.Add("The class-path entry " + entry + " does not exist (seen from " + r.childDir + ").", "", "", entry)
            .fix = "ship " + entry + ", or name it as it lies from the working folder " + r.childDir;
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
}

void JarMissing(const CheckInput& in, Findings& out) {
  const Report& r = in.report;
  const std::string* jar = JavaOperandsOf(r.argv).jar;
  if (!jar || !Missing(in, out, *jar)) return;
  out.Add("The -jar file " + *jar + " does not exist (seen from " + r.childDir + ").", "", "", *jar).fix =
      "ship " + *jar + ", or name it as it lies from the working folder " + r.childDir;
}

void CommandTooLong(const CheckInput& in, Findings& out) {
  const Report& r = in.report;
  const bool windows = in.recorder.windows();
  const bool tooLong = r.commandLength > r.commandLimit ||
                       (!windows && std::any_of(r.argv.begin(), r.argv.end(),
                                                [](const std::string& a) { return a.size() > 131071; }));
  if (!tooLong) return;
  out.Add("The command line holds " + std::to_string(r.commandLength) + " characters, more than " +
          (windows ? std::string("CreateProcess takes (32,767 with its end)")
                   : std::string("exec takes here (131,071 per argument, 2 MiB in all)")) +
          ": the child cannot be started.");
}

namespace {

// The uninstall run: the child is started detached.
bool Detached(const Report& r) { return r.childWay == ExeProc::Way::kDetached; }

bool NamesUninstall(const std::string& text) { return FindUninstaller(text) != std::string::npos; }

// The first look-up of a key whose value names uninstall.jar, or null.
const KeyUse* UninstallKey(const Report& r) {
  const auto k = std::find_if(r.keys.begin(), r.keys.end(), [](const KeyUse& u) { return NamesUninstall(u.value); });
  return k == r.keys.end() ? nullptr : &*k;
}

}  // namespace

void UninstallFromKey(const CheckInput& in, Findings& out) {
  const Report& r = in.report;
  const KeyUse* from = UninstallKey(r);
  if (!Detached(r) || !from) return;
  out.Add("The command line names uninstall.jar (" + from->key + ", " + from->source +
              "): the child is started detached and its exit code is not waited for.",
          SectionOf(*from), from->key);
}

void UninstallFromArguments(const CheckInput& in, Findings& out) {
  const Report& r = in.report;
  if (!Detached(r) || UninstallKey(r)) return;
  out.Add("The launcher's own arguments name uninstall.jar: the child is started detached and its exit code is "
          "not waited for, and no clean-up script is written.",
          "", "", WordAround(r.remainingText, FindUninstaller(r.remainingText)));
}

// The uninstall run works in a fresh, empty folder of the launcher's own: a relative path
// in its command names nothing there. Not so the program, which the start looks for
// beside the launcher first (the program search judges it); the jar is a file the
// runtime opens as named.
void UninstallRelative(const CheckInput& in, Findings& out) {
  const Report& r = in.report;
  if (!Detached(r)) return;
  for (std::size_t i = 1; i < r.argv.size(); ++i) {
    const std::string& a = r.argv[i];
    const bool qualified = in.recorder.windows() ? KitPaths::WinIsFullyQualified(a) : !a.empty() && a[0] == '/';
    if (!NamesUninstall(a) || qualified) continue;
    out.Add("The uninstall command names " + a +
                " by a relative path: the uninstall runs in a new, empty folder of the launcher's own under the "
                "temporary folder, where that path names nothing. Name it by its full path.")
        .fix = "name it through <LAUNCHERDIR> (<LAUNCHERDIR>/" + a + ", with MASTERPROP set)";
  }
}

}  // namespace KitCheck
