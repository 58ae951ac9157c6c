// The clean-up's part of the host behind the system seam (env/system_host.h): the clean
// folder, its script and the names in it.
#pragma once

#include "cleanup/clean_host.h"
#include "env/system.h"

template <class Base>
class CleanupHostEffects : public Base {
 public:
  WriteNewResult WriteNew(const std::string& path, const std::string& text, int* error) override {
    return CleanHost::WriteNew(path, text, error);
  }
};

template <class Base>
class CleanupHostReads : public Base {
 public:
  bool FindCleanDir(const std::string& cleanDir, std::string* fullPath) override {
    return CleanHost::Find(cleanDir, fullPath);
  }
  bool ToOem(const std::string& ansi, std::string* oem) override { return CleanHost::ToOem(ansi, oem); }
  bool ShortPath(const std::string& path, std::string* shortPath) override {
    return CleanHost::ShortPath(path, shortPath);
  }
  bool Rand(std::uint64_t* bits) override { return CleanHost::RandomNumber(bits); }
  bool IsLink(const std::string& path) override { return CleanHost::IsLink(path); }
};
