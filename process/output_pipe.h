// The captured run's output pipe on Windows: a named pipe, since only a named pipe can be
// read overlapped. Pipe names are machine-wide, so its name carries random bits nobody can
// tell beforehand, a name taken first is passed over, and the pipe's access list is the
// launcher's account's alone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ExeProc {

// "\\.\pipe\launcher-output-<pid>-<16 hexadecimal digits of bits>".
std::string OutputPipeName(unsigned long pid, std::uint64_t bits);

// Whether creating the first instance of a new pipe name failed because someone has the
// name already: ERROR_ACCESS_DENIED (FILE_FLAG_FIRST_PIPE_INSTANCE, or a pipe whose list
// keeps the launcher out) or ERROR_PIPE_BUSY (its one instance taken). Another name is
// then tried, up to kOutputPipeNames names.
bool OutputPipeNameTaken(int error);
constexpr int kOutputPipeNames = 16;

// Windows only: makes the pipe, the read end overlapped and not inheritable, the write
// end inheritable; the random bits from `draw` (Host::Random64's codes). False with the
// last error set when no pipe was made. *name receives the name used.
struct PipeEnds {
  std::intptr_t read = 0;
  std::intptr_t write = 0;
};
bool MakeOutputPipe(const std::function<int(std::uint64_t*)>& draw, PipeEnds* ends, std::string* name);

}  // namespace ExeProc
