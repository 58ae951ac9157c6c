// The launcher's options as found in its command text, without the effects of the parse
// (folders, the log path, the message flag): the search and cut that the options object
// uses, and the whole parse as one pure function.
#pragma once

#include <cstddef>
#include <string>

#include "env/mbcs.h"

namespace Options {

// Told of each option found and each value read after one, as they come (a check of a
// kit shows the parse step by step). Nothing watches the launcher's own parse.
class Watcher {
 public:
  virtual ~Watcher() = default;
  // An option found at `at` in `text`, the command text as it stood before the search;
  // `cut`: it was cut out.
  virtual void OptionFound(const std::string& option, std::size_t at, bool cut, const std::string& text) = 0;
  // The value read after an option that was found (empty when none follows).
  virtual void OptionValue(const std::string& option, const std::string& value) = 0;
};

// An option is recognised only as an argument of its own: text inside a longer argument
// ("C:\Acme-NoConsole\x", "app-console.log", a quoted "a -console b") is never taken for
// one, nor cut out of it. The argument's letter case is ignored; the option is written in
// lower case (one written otherwise, such as "-MainClass", never matches).

// Where the argument that opens at `begin` ends, as the C runtime splits the text: at the
// first blank or tab outside double quotes (a double quote after an odd number of
// backslashes is no quote; inside quotes, two double quotes are a literal one), or at the
// end of the text.
std::size_t ArgumentEnd(const std::string& text, std::size_t begin);
// Position of the first argument from `from` on that is the option itself (the argument
// lower-cased), or npos. An argument that `from` falls inside is passed over.
std::size_t FindArgument(const std::string& text, const std::string& option, std::size_t from = 0);

// Position of the first argument that is the option, or -1. With remove, the option is cut
// out and the text trimmed at both ends.
int Find(std::string& text, const std::string& option, bool remove, Watcher* watcher = nullptr);

// The value that follows the option's argument: blanks skipped, then a value in double quotes up to its
// closing quote, read as the C runtime reads a quoted argument (backslashes before a
// quote halved, an escaped quote kept), or else up to the next blank; leading and
// trailing quotes and blanks stripped. Empty when the option is absent or has no value.
// With remove, the option, the blanks and the value with its closing character are cut.
std::string Value(std::string& text, const std::string& option, bool remove, Watcher* watcher = nullptr);

// The text that followed option in `text`, as the caller gave it: blanks skipped, then
// the content of a value in double quotes (read as Value reads it) or the text up to the
// next blank, with nothing further stripped. Empty when the option is absent.
std::string GivenValue(const std::string& text, const std::string& option);

// What the option parse finds, in its order. Values are as given: empty when absent.
struct Parsed {
  std::string commandLine;   // what is left for the child
  bool console = true;       // no "-noconsole"
  bool noMessage = false;    // "-nomessage"
  std::string appLogLoc;     // "-applogloc", left in the text
  std::string javaOptions;   // "-javaoptions", left in the text
  std::string tempLocation;  // "-templocation"
  bool cleanup = true;       // no "-nocleanup"
  std::string cleanDir;      // "-cleandir"
  std::string dataLocation;  // "-datalocation", left in the text
  bool autorun = false;      // "-autorun"
};
Parsed Parse(std::string commandString, Watcher* watcher = nullptr);

}  // namespace Options
