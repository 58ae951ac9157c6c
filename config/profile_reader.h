// The platform's profile reader: the Windows reader itself on Windows, the portable rules
// of ini_reader.h over the file's bytes elsewhere.
#pragma once

#include <cstddef>
#include <string>

namespace ProfileReader {

// As GetPrivateProfileStringA with no default text: with a key, its value; with key null,
// the names of the section's keys, each followed by a NUL. Writes at most size characters
// into buffer (a closing NUL included) and returns the count before that closing NUL. A
// file that cannot be read answers as an empty one. A bare file name (no folder at all)
// names a file in the Windows folder, never one in the current directory.
std::size_t GetString(const std::string& section, const std::string* key, char* buffer, std::size_t size,
                      const std::string& file);

}  // namespace ProfileReader
