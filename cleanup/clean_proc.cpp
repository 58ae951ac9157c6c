#include "cleanup/clean_proc.h"

#include <cstdlib>

#include "cleanup/clean_host.h"
#include "env/env_calls.h"
#include "env/host_rules.h"
#include "env/mbcs.h"
#include "launcher/run_effects.h"
#include "log/logger.h"

namespace CleanScript {

bool SplitRoot(const std::string& cleanDir, const std::string& fullPath, bool fullyQualified, char sep,
               std::string* root, std::string* target) {
  std::size_t last = Mbcs::FindLast(fullPath, sep);
  if (last == std::string::npos || last + 1 == fullPath.size()) return false;
  *root = fullPath.substr(0, last + 1);
  *target = fullyQualified ? cleanDir : fullPath.substr(last + 1);
  return true;
}

bool IsFullyQualified(const std::string& path, bool windows) {
  if (!windows) return !path.empty() && path[0] == '/';
  auto isSep = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 2 && isSep(path[0]) && isSep(path[1])) return true;  // \\server\share
  return path.size() >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' &&
         isSep(path[2]);
}

const char* Extension(bool windows) { return windows ? ".bat" : ".sh"; }

std::string Text(bool windows, const std::string& root, const std::string& target,
                 const std::string& script) {
  return windows ? BatchText(root, target, script) : ShellText(root, target, script);
}

std::string ScriptName(const std::string& applicationName, int number, const std::string& extension) {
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
  std::string text = "sleep 2\r\n";
  text += "cd /d " + BatchQuote(root) + "\r\n";
  text += "rmdir /S /Q " + BatchQuote(target) + "\r\n";
  text += "del " + BatchQuote(script) + "\r\n";
  return text;
}

std::string ShellText(const std::string& root, const std::string& target, const std::string& script) {
  std::string text = "sleep 2\n";
  text += "cd " + ShellQuote(root) + " || exit 1\n";  // never remove a relative name elsewhere
  text += "rm -rf -- " + ShellQuote(target) + "\n";   // a name may start with "-"
  text += "rm -f -- " + ShellQuote(script) + "\n";
  return text;
}

}  // namespace CleanScript

namespace {
// Far more draws than there are numbers: only a folder filled with scripts runs out.
const int kMaxDraws = 4 * 32768;
}  // namespace

namespace Run {

std::string CreateCleanProc(std::string cleanDir) {
  std::string fullPath, cleanRoot, target;
  const bool windows = HostRules::Windows();
  if (!Reads().FindCleanDir(cleanDir, &fullPath) ||
      !CleanScript::SplitRoot(cleanDir, fullPath, CleanScript::IsFullyQualified(cleanDir, windows),
                              HostRules::Sep(), &cleanRoot, &target)) {
    cleanRoot.clear();
  }
  Logger::Info("Launcher::Run::start::cleanroot", cleanRoot);
  if (cleanRoot.empty()) return std::string();

  for (int draw = 0; draw < kMaxDraws; ++draw) {
    // Never seeded: every run tries the same numbers. Kept to 0..32767 on every runtime.
    int number = std::rand() % 32768;
    std::string script = cleanRoot + CleanScript::ScriptName(EnvCalls::ApplicationName(), number,
                                                             CleanScript::Extension(windows));
    std::string text = CleanScript::Text(windows, cleanRoot, target, script);
    int error = 0;
    // Made only as a new file: a name taken meanwhile, even by a planted link, is
    // never followed or overwritten.
    CleanHost::Written result = Effects().WriteNew(script, text, &error);
    if (result == CleanHost::Written::kTaken) continue;
    Logger::Info("Run::CreateCleanProc::cleanfile", script);
    if (result == CleanHost::Written::kOpenFailed) return std::string();
    if (result == CleanHost::Written::kWriteFailed) {
      Logger::Error("Run::CreateCleanProc::write", error);
      return std::string();
    }
    Logger::Info("Run::CreateCleanProc::cleanfile", script);
    return script;
  }
  Logger::Warning("Run::CreateCleanProc::cleanfile", cleanRoot);
  return std::string();
}

}  // namespace Run
