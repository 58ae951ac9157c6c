// A launch's configuration from the option parse to the child's command line: the
// property list of a properties file (with a master file when it names one), the setting
// look-ups with their overrides, the numbered series, the assembly and the placeholder
// expansion with its bound. Input: a first line, the launcher's command text; then the
// bytes of its properties file.
//
// The effects of the option parse are kept inside a private folder: inputs that give
// "-templocation" or "-applogloc" a value (a folder to create, a log to write) are passed
// over, the log is switched off, and master files under /proc, /sys and /dev are never
// named.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "config/data_control.h"
#include "config/option_parse.h"
#include "env/env_calls.h"
#include "launcher/launch_command.h"
#include "launcher/lrun.h"
#include "log/logger.h"

namespace {
std::string gDir;

void RemoveDir() {
  std::remove((gDir + "/setup.ini").c_str());
  std::remove(gDir.c_str());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char templ[] = "/tmp/launch_command_fuzzer.XXXXXX";
  if (!mkdtemp(templ)) std::abort();
  gDir = templ;
  setenv("TMP", gDir.c_str(), 1);
  std::atexit(RemoveDir);
  EnvCalls::SetModulePath(gDir + "/setup_console");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t eol = input.find('\n');
  if (eol == std::string::npos) return -1;
  const std::string command = input.substr(0, eol);
  for (const char* place : {"/proc", "/sys", "/dev"}) {
    if (input.find(place) != std::string::npos) return -1;
  }
  const Options::Parsed parsed = Options::Parse(command);
  if (!parsed.tempLocation.empty() || !parsed.appLogLoc.empty()) return -1;

  const std::string ini = gDir + "/setup.ini";
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << input.substr(eol + 1);

  DataControl options(command);
  Logger::LogFile.clear();
  if (!options.GetProperties(ini)) __builtin_trap();
  options.GetSetting("wx6", "startdir", ini);
  const LaunchPlan plan = BuildLaunchCommand("wx6", ini, LAUNCHER_MODE_CONSOLE, options);
  // A stop leaves no command; an expansion never grows a text past its bound.
  if (plan.stop != LaunchStop::None && !plan.commandLine.empty()) __builtin_trap();
  if (plan.stop == LaunchStop::ExpansionLimit && options.ExpansionOverflow().empty()) __builtin_trap();
  const Expansion e = ExpandPlaceholders(command, options.Properties());
  if (e.text.size() > std::max(kExpansionLimit, command.size())) __builtin_trap();
  options.ClearProperties();
  return 0;
}
