// The checks of the launcher's start and of its options.
#include <algorithm>

#include "env/env_calls.h"
#include "env/host_env.h"
#include "env/mbcs.h"
#include "kitcheck/checks.h"
#include "launcher/early_stop.h"

namespace KitCheck {

void LauncherPathCut(const CheckInput& in, Findings& out) {
  const Report& r = in.report;
  if (!r.launcherCut) return;
  out.Add("The launcher's path holds " + std::to_string(r.launcher.value.size()) +
              " characters: Windows tells the launcher only the first " +
              std::to_string(Host::kWindowsModulePathBuffer - 1) +
              ", and it ends with 7 before it looks for its properties file.",
          "", "", r.launcher.value);
}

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
  Finding& f = out.Add("The properties file " + r.propertiesFile.value +
                           " is missing: the launcher ends with -100 before it writes its log header.",
                       "", "", "");
  f.fix = "write " + r.propertiesFile.value +
          " beside the launcher: the launcher's file name without \"_console\" and its extension, plus .ini";
  f.file = r.propertiesFile.value;
}

namespace {

bool IsFlag(const std::string& option) {
  static const char* const kFlags[] = {"-wait", "-console", "-noconsole", "-nomessage", "-nocleanup", "-autorun"};
  return std::find(std::begin(kFlags), std::end(kFlags), option) != std::end(kFlags);
}

// An option the launcher leaves in the text it passes on.
bool IsLeft(const std::string& option) {
  static const char* const kLeft[] = {"-applogloc", "-javaoptions", "-datalocation"};
  return std::find(std::begin(kLeft), std::end(kLeft), option) != std::end(kLeft);
}

}  // namespace

void OptionInsideArgument(const CheckInput& in, Findings& out) {
  const std::vector<OptionEvent>& options = in.recorder.options;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const OptionEvent& o = options[i];
    const std::string& text = o.text;
    const std::size_t end = o.at + o.option.size();
    const bool before = o.at > 0 && text[o.at - 1] != ' ' && text[o.at - 1] != '"';
    const bool after = IsFlag(o.option) && end < text.size() && text[end] != ' ' && text[end] != '"';
    if (!before && !after) continue;
    const std::string word = WordAround(text, o.at);
    out.At(i);
    out.Add("\"" + o.option + "\" is found inside \"" + word + "\": the launcher takes it as its option" +
                (o.cut ? " and cuts it out of that text." : "."),
            "", "", word);
  }
}

void OptionWithoutValue(const CheckInput& in, Findings& out) {
  const std::vector<OptionEvent>& options = in.recorder.options;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const OptionEvent& o = options[i];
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
    const std::size_t again = Mbcs::Find(remaining, o.option);
    const bool repeated =
        left ? again != std::string::npos &&
                   Mbcs::Find(remaining, o.option, again + o.option.size()) != std::string::npos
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
  const bool inserted = std::any_of(r.log.begin(), r.log.end(), [](const LogEntry& e) {
    return e.scope == "Launcher::Run::start::javaoptions";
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
