#include "process/wow64_redirection.h"

#include <windows.h>

#include <string>

#include "log/logger.h"
#include "process/log_scopes.h"

namespace Wow64Redirection {

namespace {

// Looked up at run time: 32-bit Windows before Vista may lack them.
using DisableFn = BOOL(WINAPI*)(PVOID*);
using RevertFn = BOOL(WINAPI*)(PVOID);

template <typename Fn>
Fn Entry(const char* name) {
  HMODULE kernel = GetModuleHandleA("KERNEL32");
  return kernel ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(kernel, name))) : nullptr;
}

}  // namespace

bool AroundChildCreation(const std::function<bool()>& create) {
  if (!TurnOffForChild(static_cast<int>(sizeof(void*) * 8), Host::ProbePlatform())) return create();
  const DisableFn disable = Entry<DisableFn>("Wow64DisableWow64FsRedirection");
  const RevertFn revert = Entry<RevertFn>("Wow64RevertWow64FsRedirection");
  PVOID previous = nullptr;
  if (!disable || !revert || !disable(&previous)) {
    // The child is started all the same, as it was before this step existed.
    Logger::Warning(LogScope::kWow64Disable,
                    disable && revert ? std::to_string(GetLastError()) : std::string("missing"));
    return create();
  }
  const bool created = create();
  const DWORD error = GetLastError();
  if (!revert(previous)) {
    Logger::Error(LogScope::kWow64Revert, static_cast<int>(GetLastError()));
  }
  SetLastError(error);
  return created;
}

}  // namespace Wow64Redirection
