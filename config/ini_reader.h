// The rules of the Windows profile reader (GetPrivateProfileStringA) as portable code, for
// hosts that have no such reader. Fed the bytes of a file, it gives the answers Windows
// gives for the same file: the same values, key-name lists, counts and buffer contents.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Ini {

struct Key {
  std::string name;
  bool hasValue = false;  // the line held "="; a line without one is listed nowhere
  std::string value;
  std::size_t line = 0;  // its line in the file, from 1
};

struct Section {
  std::string name;
  std::vector<Key> keys;
  std::size_t line = 0;  // the line of its header, from 1; 0 for the nameless first one
};

// The sections in file order. The first one is nameless and holds the lines that stand
// before any section header. Duplicate sections and keys are kept as they stand.
using Document = std::vector<Section>;

// Reads a file's bytes: a UTF-8 byte-order mark is skipped, UTF-16 text (with its mark)
// is turned into UTF-8, anything else is taken as narrow text as it is.
Document Parse(const std::string& bytes);

// The answer of the profile reader with no default text: with a key, the key's value in
// the first section of that name; without one (key null), the names of that section's
// keys, each followed by a NUL. The answer and a closing NUL go into buffer (size
// characters); returns the number of characters before that closing NUL.
std::size_t GetString(const Document& doc, const std::string& section, const std::string* key,
                      char* buffer, std::size_t size);

// Whether the bytes start with a UTF-8 byte-order mark. This reader and Wine's skip it;
// Windows' own reader takes it as part of the first line, so a section header there is
// not recognised and the lines under it are lost.
bool HasUtf8Bom(const std::string& bytes);

// Blank, tab, line feed, vertical tab, form feed, carriage return and ^Z, as the reader
// trims them from lines, names and values.
bool IsBlank(char c);

}  // namespace Ini
