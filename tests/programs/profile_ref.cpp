// Answers profile look-ups through the Windows reader itself (GetPrivateProfileStringA),
// for the differential test of the portable reader. Usage: profile_ref QUERIES ANSWERS
// (the line formats are in profile_query.h).
#include <windows.h>

#include <fstream>
#include <iostream>
#include <string>

#include "tests/support/profile_query.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: profile_ref QUERIES ANSWERS\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (!in || !out) {
    std::cerr << "profile_ref: cannot open " << (in ? argv[2] : argv[1]) << "\n";
    return 2;
  }
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    ProfileQuery::Query q;
    if (!ProfileQuery::ParseQuery(line, &q)) {
      std::cerr << "profile_ref: bad query on line " << lineNo << "\n";
      return 2;
    }
    out << ProfileQuery::Answer(q, [](const ProfileQuery::Query& x, char* buffer) {
      return static_cast<std::size_t>(GetPrivateProfileStringA(x.section.c_str(), x.list ? nullptr : x.key.c_str(),
                                                               nullptr, buffer, static_cast<DWORD>(x.size),
                                                               x.file.c_str()));
    }) << "\n";
  }
  return out.good() ? 0 : 1;
}
