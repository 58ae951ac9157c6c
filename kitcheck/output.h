// kitcheck's report as text for a person and as one JSON document for a CI job.
#pragma once

#include <string>

#include "kitcheck/report.h"

namespace KitCheck {

std::string TextReport(const Report& report);
std::string JsonReport(const Report& report);

// A JSON string literal of the text. Bytes that do not form UTF-8 are written as
// \u00XX, the Latin-1 character of the same number.
std::string JsonString(const std::string& text);

}  // namespace KitCheck
