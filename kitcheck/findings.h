// The findings about a kit: what the launcher would do that its author most likely did not
// mean, each with a stable code and a severity (README, "kitcheck").
#pragma once

#include <string>

#include "config/ini_reader.h"
#include "kitcheck/recorder.h"
#include "kitcheck/report.h"

namespace KitCheck {

struct KitFile {
  std::string path;   // full path of the properties file, judged host's notation
  std::string bytes;  // empty when missing
  Ini::Document doc;
};

// Adds the findings to the report, by the table of checks (checks.h); reads the kit through
// the recorder (which must be the reads in use) so that paths are seen as the judged host
// sees them.
void Judge(Report& report, Recorder& recorder, const KitFile& kit);

// ---- Rules of their own, also used by the tests

// The known key nearest to an unknown one (letter case ignored), or empty when none is
// near enough to be a likely misspelling.
std::string NearestKey(const std::string& key);
// Whether the key is one the launcher reads from a launch section.
bool IsLaunchKey(const std::string& key);
// The double quotes of a text leave it inside quotes, by the rules that split a command
// line (a quote after an odd run of backslashes is literal).
bool EndsInsideQuotes(const std::string& text);

}  // namespace KitCheck
