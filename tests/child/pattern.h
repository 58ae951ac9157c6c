// The fixed output pattern of the test child: 64-byte lines, the first nine bytes the
// line's offset in hexadecimal within its 64 KiB block.
#pragma once

#include <cstdio>
#include <string>

inline std::string PatternBlock() {
  std::string block;
  while (block.size() < 65536) {
    char line[80];
    std::snprintf(line, sizeof line, "%08zx 0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQR\n",
                  block.size());
    block += line;
  }
  return block;
}
