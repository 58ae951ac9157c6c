// The configuration's part of the host behind the system seam (env/system_host.h): the
// profile reader.
#pragma once

#include "config/profile_reader.h"
#include "env/system.h"

template <class Base>
class ConfigHostReads : public Base {
 public:
  std::size_t ReadProfile(const std::string& section, const std::string* key, char* buffer, std::size_t size,
                          const std::string& file) override {
    return ProfileReader::GetString(section, key, buffer, size, file);
  }
};
