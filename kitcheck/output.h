// kitcheck's report as text for a person and as one JSON document for a CI job.
#pragma once

#include <string>

#include "kitcheck/options.h"
#include "kitcheck/report.h"

namespace KitCheck {

// What the formats for other tools say of kitcheck itself.
struct Tool {
  std::string version;
  // The absolute address docs/kitcheck.md is published at, empty where there is none: each
  // SARIF rule's helpUri is its section there.
  std::string docsUrl;
};

std::string FormatReport(const Report& report, Format format, const Tool& tool);

std::string TextReport(const Report& report);
std::string JsonReport(const Report& report);
// The findings alone, one line each, as compilers write them: FILE:LINE:1: SEVERITY:
// MESSAGE [CODE] ("note" for info); a finding about no line names its file alone, one
// about an argument the launcher.
std::string GccReport(const Report& report);
// The findings as GitHub Actions workflow commands (::error, ::warning, ::notice), so
// that they show on the lines of a pull request.
std::string GithubReport(const Report& report);
// One SARIF 2.1.0 log: a rule per code, a result per finding with its location.
std::string SarifReport(const Report& report, const Tool& tool);

// A JSON string literal of the text. Bytes that do not form UTF-8 are written as
// \u00XX, the Latin-1 character of the same number.
std::string JsonString(const std::string& text);

}  // namespace KitCheck
