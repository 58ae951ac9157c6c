/*
 * Supplies SystemErrorText on POSIX from strerror, made one line.
 */
#include <cstring>

#include "process/run_failure.h"

namespace ExeProc {

std::string SystemErrorText(int code) { return OneLine(std::strerror(code)); }

}  // namespace ExeProc
