// A call up the rooms, or sideways where no include may go: compiled into a program of one
// room (its library and the rooms below), it must fail to link, naming what it called
// (tests/CMakeLists.txt). LAYERS_CALL_UP_ENV: the environment's room writes the log;
// LAYERS_CALL_UP_GUARD: the guard starts a child. Neither: it links.
#include "env/host_env.h"
#if defined(LAYERS_CALL_UP_ENV)
#include "log/logger.h"
#elif defined(LAYERS_CALL_UP_GUARD)
#include "process/exe_proc.h"
#endif

int main() {
  // What the room may use, so that only the call up is missing.
  const std::string name = Host::PathExists(".") ? "here" : "gone";
#if defined(LAYERS_CALL_UP_ENV)
  Logger::Info("Layers", name);
#elif defined(LAYERS_CALL_UP_GUARD)
  return ExeProc::ExeandWait(name);
#endif
  return name.empty();
}
