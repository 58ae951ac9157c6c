/*
 * Expands placeholders by letting each pass read text and write next, stopping at the first pass
 * that is refused.
 */
#include "config/expansion.h"

Expansion ExpandPlaceholders(std::string text, const std::vector<PropertyEntry>& properties,
                             std::size_t limit, const Mbcs::LeadTable& t) {
  Expansion result;
  std::string next;
  for (const PropertyEntry& entry : properties) {
    if (!Mbcs::ReplaceAllWithin(text, "<" + entry.name + ">", entry.value, limit, &next, t)) {
      // The swap has not happened yet, so with limit 7, "<A>1234" and A=abcd return "<A>1234"
      // unchanged.
      result.overflow = entry.name;
      break;
    }
    text.swap(next);
  }
  result.text = std::move(text);
  return result;
}

std::string ExpansionLimitText(const std::string& name, std::size_t limit) {
  return "The value of " + name + " would make the text longer than " + std::to_string(limit) +
         " characters; nothing is started";
}
