// Placeholder expansion: "<name>" replaced by the value of the property list's entry of
// that name, one pass per entry in list order. A value inserted by an entry is searched by
// the entries after it, not by itself or those before it. Bounded: no expansion makes a
// text longer than the limit (or than the text it started from).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "env/mbcs.h"

struct PropertyEntry {
  std::string name;
  std::string value;
};

// Far above any real command line (Windows takes at most 32,767 characters).
const std::size_t kExpansionLimit = std::size_t(1) << 20;

struct Expansion {
  // The expanded text; when the limit was reached, the text as it stood before the pass
  // of the entry that would have passed it.
  std::string text;
  // The name of the entry whose value would have made the text longer than the limit;
  // empty when the expansion finished.
  std::string overflow;
};

// Time linear in the number of entries times the size of the result.
Expansion ExpandPlaceholders(std::string text, const std::vector<PropertyEntry>& properties,
                             std::size_t limit = kExpansionLimit, const Mbcs::LeadTable& t = Mbcs::Active());

// The text of the log entry and console line for an overflow: names what would have
// grown past the limit.
std::string ExpansionLimitText(const std::string& name, std::size_t limit = kExpansionLimit);
