// The process room's part of the host behind the system seam (env/system_host.h): the
// three runs of the child, and the current folder's change, whose failure it words.
#pragma once

#include "env/system.h"
#include "process/exe_proc.h"
#include "process/run_failure.h"

template <class Base>
class ProcessHostEffects : public Base {
 public:
  bool SetCurrentDir(const std::string& path, SystemReason* reason) override {
    int error = 0;
    if (Host::SetCurrentDir(path, &error)) return true;
    if (reason) {
      reason->code = error;
      reason->text = ExeProc::SystemErrorText(error);
    }
    return false;
  }
  int RunCaptured(int launcherMode, unsigned char show, const std::string& commandLine,
                  ExeProc::Failure* failure) override {
    return ExeProc::ExeandDisplay(launcherMode, show, commandLine, failure);
  }
  int RunPlain(const std::string& commandLine, ExeProc::Failure* failure) override {
    return ExeProc::ExeandWait(commandLine, failure);
  }
  int RunDetached(const std::string& commandLine, ExeProc::Failure* failure) override {
    return ExeProc::execute(commandLine, failure);
  }
};
