// kitcheck over a kit of the fuzzer's making: the launcher's arguments and its properties
// file, judged by the Windows and by the POSIX rules, with the text and the JSON report
// of each, through the entry the program uses. Input: a first byte choosing the platform
// section (the host's answer, "wx6" or "win"); then the arguments, separated by tabs,
// up to the first line feed; then the bytes of setup.ini.
//
// The kit is a private folder holding the launcher's file, setup.ini and a program
// (java, java.exe). Names under /proc, /sys and /dev are never given, so that a master
// file or a path to look at is never a device that blocks or never ends.
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "env/host_rules.h"
#include "kitcheck/output.h"
#include "kitcheck/report.h"

namespace {
std::string gDir;
const char* const kFiles[] = {"setup_console", "setup.ini", "java", "java.exe"};

void RemoveDir() {
  for (const char* f : kFiles) std::remove((gDir + "/" + f).c_str());
  std::remove(gDir.c_str());
}

void Write(const std::string& name, const std::string& bytes) {
  std::ofstream(gDir + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char templ[] = "/tmp/kitcheck_fuzzer.XXXXXX";
  if (!mkdtemp(templ)) std::abort();
  gDir = templ;
  std::atexit(RemoveDir);
  Write("setup_console",
        "\x7f"
        "ELF");
  Write("java", "#!/bin/sh\n");
  Write("java.exe", "MZ");
  for (const char* f : {"setup_console", "java", "java.exe"}) chmod((gDir + "/" + f).c_str(), 0700);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return -1;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (const char* place : {"/proc", "/sys", "/dev"}) {
    if (input.find(place) != std::string::npos) return -1;
  }
  const std::size_t eol = input.find('\n');
  if (eol == std::string::npos) return -1;
  Write("setup.ini", input.substr(eol + 1));

  KitCheck::Request request;
  request.launcher = gDir + "/setup_console";
  static const char* const kPlatforms[] = {"", "wx6", "win"};
  request.platform = kPlatforms[data[0] % 3];
  const std::string args = input.substr(0, eol);
  for (std::size_t at = 0; !args.empty() && at <= args.size();) {
    const std::size_t tab = std::min(args.find('\t', at), args.size());
    request.args.push_back(args.substr(at, tab - at));
    at = tab + 1;
  }
  for (HostRules::Os os : {HostRules::Os::kWindows, HostRules::Os::kPosix}) {
    request.host = os;
    const KitCheck::Report report = KitCheck::Check(request);
    if (report.exitCode < 0 || report.exitCode > 2) __builtin_trap();
    if (KitCheck::TextReport(report).empty() || KitCheck::JsonReport(report).empty()) __builtin_trap();
  }
  return 0;
}
