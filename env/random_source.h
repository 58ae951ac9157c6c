// The system's random source, for names nobody can tell beforehand (the output pipe, the
// uninstall folder, the clean-up script). One implementation per host
// (random_source_win32.cpp, random_source_posix.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Host {

// Fills `size` bytes from the system's cryptographic random source: getrandom on POSIX,
// BCryptGenRandom on Windows. 0 when it did, else the system's code (errno, or the
// NTSTATUS the generator gave).
int RandomBytes(void* bytes, std::size_t size);

// 64 bits of it; the same codes.
inline int Random64(std::uint64_t* bits) { return RandomBytes(bits, sizeof *bits); }

// 16 hexadecimal digits, lower case, leading zeros kept: a name's random part.
inline std::string Hex64(std::uint64_t bits) {
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, bits >>= 4) out[static_cast<std::size_t>(i)] = "0123456789abcdef"[bits & 0xF];
  return out;
}

}  // namespace Host
