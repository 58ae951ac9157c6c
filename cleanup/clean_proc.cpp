#include "cleanup/clean_proc.h"

#include <cstdlib>

#include "cleanup/clean_host.h"
#include "cleanup/log_scopes.h"
#include "env/env_calls.h"
#include "env/host_rules.h"
#include "env/mbcs.h"
#include "env/system.h"
#include "log/logger.h"

namespace CleanScript {

bool SplitRoot(const std::string& fullPath, char sep, std::string* root, std::string* target) {
  std::size_t last = Mbcs::FindLast(fullPath, sep);
  if (last == std::string::npos || last + 1 == fullPath.size()) return false;
  *root = fullPath.substr(0, last + 1);
  *target = fullPath;
  return true;
}

const char* Extension(bool windows) { return windows ? ".bat" : ".sh"; }

bool Text(bool windows, const std::string& root, const std::string& target, const std::string& script,
          const CmdConversions& cmd, std::string* text, std::string* failed) {
  if (windows) return ForCmd(root, target, script, cmd, text, failed);
  *text = ShellText(root, target, script);
  return true;
}

bool NamedAsGiven(const std::string& cleanDir, const std::string& given, bool windows) {
  if (cleanDir == given) return true;
  if (!windows) return false;
  std::size_t end = given.find_last_not_of(' ');
  return cleanDir == given.substr(0, end == std::string::npos ? 0 : end + 1);
}

bool FinalPathNames(const std::string& folderFinal, const std::string& name, const std::string& fileFinal) {
  if (folderFinal.empty() || fileFinal.empty() || name.empty()) return false;
  std::string want = folderFinal;
  if (want.back() != '\\') want += '\\';
  return Mbcs::ToLower(want + name) == Mbcs::ToLower(fileFinal);
}

std::uint64_t ScriptNumber(std::uint64_t bits, int draw) {
  return draw < kShortNumberDraws ? bits & 0x7FFF : bits;
}

std::string ScriptName(const std::string& applicationName, std::uint64_t number, const std::string& extension) {
  return "clean_" + applicationName + "_" + std::to_string(number) + extension;
}

std::string BatchQuote(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '%') out += '%';  // a single one would start a variable
    out += c;
  }
  return out + "\"";
}

std::string ShellQuote(const std::string& path) {
  std::string out = "'";
  for (char c : path) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string BatchText(const std::string& root, const std::string& target, const std::string& script) {
  std::string text = "@echo off\r\n";
  text += "setlocal DisableDelayedExpansion\r\n";
  // Three echoes a second apart; "timeout" refuses redirected input. By its full path:
  // cmd looks for a bare name in the current folder first.
  text += "\"%SystemRoot%\\System32\\ping.exe\" -n 3 127.0.0.1 >nul\r\n";
  if (root.size() >= 2 && root[0] == '\\' && root[1] == '\\') {
    // cmd takes no network path (\\server\share\) as its current folder: cd fails there.
    // pushd maps the share to a free drive and enters it, setting ERRORLEVEL 1 where it
    // cannot (the ping before has left 0); popd unmaps it again before the script
    // removes itself.
    text += "pushd " + BatchQuote(root) + "\r\n";
    text += "if errorlevel 1 exit /b 1\r\n";
    text += "rmdir /S /Q " + BatchQuote(target) + "\r\n";
    text += "popd\r\n";
  } else {
    // cd sets ERRORLEVEL 1 when it fails and 0 when it succeeds.
    text += "cd /d " + BatchQuote(root) + "\r\n";
    text += "if errorlevel 1 exit /b 1\r\n";
    text += "rmdir /S /Q " + BatchQuote(target) + "\r\n";
  }
  text += "del " + BatchQuote(script) + "\r\n";
  return text;
}

bool CmdPath(const std::string& path, const CmdConversions& host, std::string* out) {
  if (host.toOem(path, out)) return true;
  std::string shortPath;
  return host.shortPath(path, &shortPath) && host.toOem(shortPath, out);
}

bool ForCmd(const std::string& root, const std::string& target, const std::string& script,
            const CmdConversions& host, std::string* text, std::string* failed) {
  std::string cmdRoot, cmdTarget, cmdName;
  if (!CmdPath(root, host, &cmdRoot)) {
    *failed = root;
    return false;
  }
  if (!CmdPath(target, host, &cmdTarget)) {
    *failed = target;
    return false;
  }
  if (!host.toOem(script.substr(root.size()), &cmdName)) {
    *failed = script;
    return false;
  }
  *text = BatchText(cmdRoot, cmdTarget, cmdRoot + cmdName);
  return true;
}

std::string ShellText(const std::string& root, const std::string& target, const std::string& script) {
  std::string text = "#!/bin/sh\n";
  text += "sleep 2\n";
  text += "cd " + ShellQuote(root) + " || exit 1\n";  // never remove a relative name elsewhere
  text += "rm -rf -- " + ShellQuote(target) + "\n";   // a name may start with "-"
  text += "rm -f -- " + ShellQuote(script) + "\n";
  return text;
}

}  // namespace CleanScript

namespace {
// The run's reads convert the paths for cmd.
CleanScript::CmdConversions ReadsCmdConversions() {
  return {[](const std::string& ansi, std::string* oem) { return Reads().ToOem(ansi, oem); },
          [](const std::string& path, std::string* shortPath) { return Reads().ShortPath(path, shortPath); }};
}
}  // namespace

namespace Run {

std::string CreateCleanProc(std::string cleanDir) {
  std::string fullPath, cleanRoot, target;
  const bool windows = HostRules::Windows();
  if (Reads().IsLink(cleanDir)) {
    // Removed by its path when the script runs, a link would be resolved again then.
    Logger::Warning(LogScope::kCleanDirLink, cleanDir);
  } else if (!Reads().FindCleanDir(cleanDir, &fullPath) ||
             !CleanScript::SplitRoot(fullPath, HostRules::Sep(), &cleanRoot, &target)) {
    cleanRoot.clear();
  }
  Logger::Info(LogScope::kCleanRoot, cleanRoot);
  if (cleanRoot.empty()) return std::string();

  for (int draw = 0; draw < CleanScript::kNumberDraws; ++draw) {
    // From the system's random generator: a name nobody can tell beforehand.
    std::uint64_t bits = 0;
    if (!Reads().Rand(&bits)) return std::string();  // the host has said why
    const std::uint64_t number = CleanScript::ScriptNumber(bits, draw);
    std::string script = cleanRoot + CleanScript::ScriptName(EnvCalls::ApplicationName(), number,
                                                             CleanScript::Extension(windows));
    std::string text, failed;
    if (!CleanScript::Text(windows, cleanRoot, target, script, ReadsCmdConversions(), &text, &failed)) {
      // A script that names another path could remove another folder: none at all.
      Logger::Warning(LogScope::kCleanCodePage, failed);
      return std::string();
    }
    int error = 0;
    // Made only as a new file: a name taken meanwhile, even by a planted link, is
    // never followed or overwritten.
    CleanHost::Written result = Effects().WriteNew(script, text, &error);
    if (result == CleanHost::Written::kTaken) continue;
    Logger::Info(LogScope::kCleanFile, script);
    if (result == CleanHost::Written::kOpenFailed) return std::string();
    if (result == CleanHost::Written::kWriteFailed) {
      Logger::Error(LogScope::kCleanWrite, error);
      return std::string();
    }
    return script;
  }
  Logger::Warning(LogScope::kCleanFile, cleanRoot);
  return std::string();
}

}  // namespace Run
