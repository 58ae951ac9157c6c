// The checks of the launcher's start and of its options.
#include <algorithm>
#include <cstring>

#include "env/env_calls.h"
#include "env/host_env.h"
#include "config/option_parse.h"
#include "env/mbcs.h"
#include "kitcheck/checks.h"
#include "launcher/log_scopes.h"
#include "launcher/early_stop.h"
#include "process/command_split.h"

namespace KitCheck {

// The report's launcherCut flag decides alone. The path goes in as the finding's argument, so
// section and key stay empty. The first number in the text is the path's full length, the second
// the buffer's size less one.
void LauncherPathCut(const CheckInput& in, Findings& out) {
  const Report& r = in.report;
  if (!r.launcherCut) return;
  out.Add("The launcher's path holds " + std::to_string(r.launcher.value.size()) +
              " characters: Windows tells the launcher only the first " +
              std::to_string(Host::kWindowsModulePathBuffer - 1) +
              ", and it ends with 7 before it looks for its properties file.",
          "", "", r.launcher.value);
}

// An empty source means that no folder failed to convert, and nothing is said. TMP and TEMP lead
// to -templocation and USERPROFILE to -datalocation; a source that is none of the three gets the
// advice about the start folder.
void FolderCodePage(const CheckInput& in, Findings& out) {
  const EnvCalls::UnconvertedFolder& folder = in.report.unconvertedFolder;
  const std::string& source = folder.source;
  if (source.empty()) return;
  const bool variable = source == "TMP" || source == "TEMP" || source == "USERPROFILE";
  out.Add(UnconvertedFolderText(folder) + ": the launcher ends with 7.", "", "", source).fix =
      variable ? "set " + source + " to a folder named in the machine's code page (or in ASCII) that exists, or give " +
                     (source == "USERPROFILE" ? "-datalocation" : "-templocation")
               : "start the launcher from a folder named in the machine's code page (or in ASCII), or on a "
                 "volume that keeps short names; or give the path in full";
}

void PropertiesMissing(const CheckInput& in, Findings& out) {
  const Report& r = in.report;
  if (r.propertiesFound) return;
  // Add hands back the finding it made, so the fix and the file are filled in on that entry
  // afterwards.
  Finding& f = out.Add("The properties file " + r.propertiesFile.value +
                           " is missing: the launcher ends with -100 before it writes its log header.",
                       "", "", "");
  f.fix = "write " + r.propertiesFile.value +
          " beside the launcher: the launcher's file name without \"_console\" and its extension, plus .ini";
  // The finding belongs to the file that is absent, named as the launcher would look for it.
  f.file = r.propertiesFile.value;
}

namespace {

// An option the launcher leaves in the text it passes on.
bool IsLeft(const std::string& option) {
  // OptionRepeated needs this split: such an option stands in the remaining text even when it is
  // given once, so one hit there proves nothing. The comparison is exact and these names are lower
  // case.
  static const char* const kLeft[] = {"-applogloc", "-javaoptions", "-datalocation"};
  return std::find(std::begin(kLeft), std::end(kLeft), option) != std::end(kLeft);
}

// The first of the launcher's options an argument holds without being that option alone:
// one of several words, or joined to its value ("-templocation=C:\t"); empty for none.
std::string OptionInside(const std::string& argument) {
  static const char* const kAll[] = {"-wait",      "-console",   "-noconsole",   "-nomessage",    "-nocleanup",
                                     "-autorun",   "-applogloc", "-javaoptions", "-datalocation", "-jrehome",
                                     "-templocation", "-cleandir"};
  const std::string arg = Lower(argument);
  // Words end at a blank or tab; two blanks in a row give an empty word, which matches no option.
  for (std::size_t pos = 0; pos < arg.size();) {
    std::size_t end = arg.find_first_of(" \t", pos);
    if (end == std::string::npos) end = arg.size();
    const std::string word = arg.substr(pos, end - pos);
    for (const char* option : kAll) {
      const std::size_t n = std::strlen(option);
      // The sign after the name has to be = or :, so "-templocation=c:\t" matches with its = at
      // index 13, while "-consolex" matches nothing.
      const bool named = word == option || (word.size() > n && word.compare(0, n, option) == 0 &&
                                            (word[n] == '=' || word[n] == ':'));
      // An argument that is exactly the option is a proper use and passes; "-wait " with its blank
      // inside quotes does not, as the word's 5 characters are fewer than the argument's 6.
      if (named && (word.size() < arg.size() || word != option)) return option;
    }
    pos = end + 1;
  }
  return std::string();
}

}  // namespace

// An option given inside a longer argument ("-nomessage -autorun" in one pair of quotes,
// "-templocation=C:\t"): the launcher takes options only as arguments of their own, so
// this one is none and reaches the child as part of that argument.
void OptionInsideArgument(const CheckInput& in, Findings& out) {
  const Report& r = in.report;
  if (!r.remainingKnown) return;
  // The x takes the program's place at index 0 of the split, so the loop starts at 1 with the
  // first word of the remaining text.
  const std::vector<std::string> args = CommandSplit::Arguments("x " + r.remainingText);
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string inside = OptionInside(args[i]);
    if (inside.empty()) continue;
    out.Add("\"" + inside + "\" stands inside the argument \"" + args[i] +
                "\": the launcher takes options only as arguments of their own, so it is no option here and "
                "reaches the child as part of that argument.",
            "", "", args[i])
        .fix = "give " + inside + " (and its value) as an argument of its own";
  }
}

void OptionWithoutValue(const CheckInput& in, Findings& out) {
  const std::vector<OptionEvent>& options = in.recorder.options;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const OptionEvent& o = options[i];
    // Both tests are needed: where valueRead is false the value was not looked for, and its being
    // empty means nothing.
    if (!o.valueRead || !o.value.empty()) continue;
    out.At(i);
    out.Add("\"" + o.option + "\" has no value after it: " +
                (o.override ? "the properties file decides." : "the launcher's default applies."),
            "", "", o.option)
        .fix = "give the value after " + o.option + ", or leave the option out";
  }
}

void OptionRepeated(const CheckInput& in, Findings& out) {
  if (!in.report.remainingKnown) return;
  const std::string remaining = Lower(in.report.remainingText);
  const std::vector<OptionEvent>& options = in.recorder.options;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const OptionEvent& o = options[i];
    const bool left = IsLeft(o.option);
    const std::size_t again = Options::FindArgument(remaining, o.option);
    // A left option needs two hits, the second searched from behind the first: in "-javaoptions a
    // -javaoptions b" the first is at 0, the search goes on at 12 and finds the next at 15. A cut
    // option is already gone from the text, so one hit is a repeat.
    const bool repeated =
        left ? again != std::string::npos &&
                   Options::FindArgument(remaining, o.option, again + o.option.size()) != std::string::npos
             : o.cut && again != std::string::npos;
    if (!repeated) continue;
    out.At(i);
    out.Add("\"" + o.option + "\" is given more than once: the first is used" +
                (left ? "; all of them reach the child." : " and cut; the others reach the child."),
            "", "", o.option)
        .fix = "give " + o.option + " once";
  }
}

void JavaOptionsIgnored(const CheckInput& in, Findings& out) {
  const Report& r = in.report;
  if (in.recorder.javaOptions.empty() || !r.childStarts) return;
  // The log is taken as the proof: an entry of this scope stands for options that were put into
  // the command.
  const bool inserted = std::any_of(r.log.begin(), r.log.end(), [](const LogEntry& e) {
    return e.scope == LogScope::kJavaOptions;
  });
  if (inserted) return;
  out.Add("-javaoptions is given, but the launcher's file name (" + in.recorder.programName +
              ") holds neither kestrel.exe nor plover.exe: the options are not put in front of -jar or -cp; "
              "they reach the child only as part of the remaining text.",
          "", "", "-javaoptions");
}

void RemainingQuoteOpen(const CheckInput& in, Findings& out) {
  const Report& r = in.report;
  if (!r.remainingKnown || !EndsInsideQuotes(r.remainingText)) return;
  out.Add("The remaining text leaves a double quote open: the child's runtime joins everything after it "
          "into one argument.",
          "", "", r.remainingText);
}

}  // namespace KitCheck
