/*
 * Builds the table of finding codes from the included list and looks an entry up by its exact
 * name, in order.
 */
#include "kitcheck/codes.h"

namespace KitCheck {

namespace {
const CodeInfo kCodes[] = {
#include "kitcheck_codes.inc"
};
}  // namespace

const CodeInfo* Codes(std::size_t* count) {
  *count = sizeof kCodes / sizeof kCodes[0];
  return kCodes;
}

const CodeInfo* FindCode(const std::string& code) {
  for (const CodeInfo& c : kCodes) {
    if (code == c.code) return &c;
  }
  return nullptr;
}

}  // namespace KitCheck
