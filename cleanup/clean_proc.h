// The script that removes a folder after the launcher has finished, and then itself.
#pragma once

#include <string>

namespace Run {
// Writes the script beside the clean directory; its path, or empty when none was written.
std::string CreateCleanProc(std::string cleanDir);
}  // namespace Run
