// SHA-256 (FIPS 180-4) of a byte string, in portable code: names lock files that would
// be too long to keep as they are.
#pragma once

#include <string>

namespace Sha256 {

// The 32-byte digest.
std::string Digest(const std::string& bytes);
// The digest as 64 lower-case hexadecimal digits.
std::string Hex(const std::string& bytes);

}  // namespace Sha256
