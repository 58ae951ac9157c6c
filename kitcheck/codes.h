// The codes of kitcheck's findings, each with its severity and what it means: the table of
// docs/kitcheck.md, read from there when the build is configured (generated/kitcheck_codes.inc).
#pragma once

#include <cstddef>
#include <string>

namespace KitCheck {

struct CodeInfo {
  const char* code;
  const char* severity;  // "error", "warning" or "info"; the first where the table names two
  const char* text;      // the table's "when", without its markup
};

// The codes in the table's order.
const CodeInfo* Codes(std::size_t* count);
// The code's entry, or null.
const CodeInfo* FindCode(const std::string& code);
inline bool IsCode(const std::string& code) { return FindCode(code) != nullptr; }

}  // namespace KitCheck
