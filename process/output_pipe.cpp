#include "process/output_pipe.h"

#include "env/random_source.h"

namespace ExeProc {

namespace {
// The system's codes, the same on every host.
constexpr int kErrorAccessDenied = 5;
constexpr int kErrorPipeBusy = 231;
}  // namespace

std::string OutputPipeName(unsigned long pid, std::uint64_t bits) {
  // Built without formatted printing, which would add its whole machinery to the program.
  return "\\\\.\\pipe\\launcher-output-" + std::to_string(pid) + "-" + Host::Hex64(bits);
}

bool OutputPipeNameTaken(int error) { return error == kErrorAccessDenied || error == kErrorPipeBusy; }

}  // namespace ExeProc
