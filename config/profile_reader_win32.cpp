/*
 * Passes each look-up straight to the Windows profile call, a null key included, so the system's
 * own rules decide the answer.
 */
#include "config/profile_reader.h"

#include <windows.h>

namespace ProfileReader {

std::size_t GetString(const std::string& section, const std::string* key, char* buffer, std::size_t size,
                      const std::string& file) {
  return GetPrivateProfileStringA(section.c_str(), key ? key->c_str() : nullptr, nullptr, buffer,
                                  static_cast<DWORD>(size), file.c_str());
}

}  // namespace ProfileReader
