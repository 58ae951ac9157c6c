// The line protocol between the differential test of the profile reader and the Windows
// reference program that answers through the platform's own reader. Every text field is
// written as "x" followed by the hex of its bytes, so any byte passes unchanged.
//   query:  SIZE FILE SECTION KEY        (KEY "-" asks for the section's key names)
//   answer: COUNT BYTES                  (BYTES: the buffer up to the last byte the reader
//                                          wrote; the buffer is filled with kFill first)
#pragma once

#include <cstddef>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace ProfileQuery {

const char kFill = '\xA5';

struct Query {
  std::size_t size = 0;
  std::string file;
  std::string section;
  bool list = false;  // key names instead of a value
  std::string key;
};

inline std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "x";
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

inline bool Unhex(const std::string& field, std::string* bytes) {
  if (field.empty() || field[0] != 'x' || field.size() % 2 == 0) return false;
  bytes->clear();
  for (std::size_t i = 1; i < field.size(); i += 2) {
    char pair[3] = {field[i], field[i + 1], 0};
    char* end = nullptr;
    long v = std::strtol(pair, &end, 16);
    if (end != pair + 2) return false;
    bytes->push_back(static_cast<char>(v));
  }
  return true;
}

inline std::string FormatQuery(const Query& q) {
  return std::to_string(q.size) + " " + Hex(q.file) + " " + Hex(q.section) + " " + (q.list ? "-" : Hex(q.key));
}

inline bool ParseQuery(const std::string& line, Query* q) {
  std::istringstream in(line);
  std::string file, section, key;
  if (!(in >> q->size >> file >> section >> key)) return false;
  q->list = key == "-";
  return Unhex(file, &q->file) && Unhex(section, &q->section) && (q->list || Unhex(key, &q->key));
}

// Runs one query through read(query, buffer) and formats the answer line.
template <class Reader>
std::string Answer(const Query& q, Reader read) {
  std::vector<char> buffer(q.size, kFill);
  std::size_t count = read(q, buffer.data());
  std::size_t used = buffer.size();
  while (used > 0 && buffer[used - 1] == kFill) --used;
  return std::to_string(count) + " " + Hex(std::string(buffer.data(), used));
}

}  // namespace ProfileQuery
