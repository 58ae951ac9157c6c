// Splitting one Windows command line into the program to start and the argument
// vector the child sees, by the rules Windows itself applies: the system takes the
// program from the first token, the C runtime of the child splits the whole line into
// its argument vector. Used where the host starts programs from a vector.
#pragma once

#include <string>
#include <vector>

namespace CommandSplit {

// The program the system would start: a token in double quotes runs to the next
// double quote and may hold blanks (no escapes); an unquoted one runs to the first
// blank or tab. False when the line yields no program: it begins with a blank, is
// empty, or its opening double quote is never closed.
bool Program(const std::string& commandLine, std::string* program);

// The argument vector, the first entry included, as the Microsoft C runtime builds it:
// blanks and tabs outside double quotes separate; a double quote toggles quoting and
// is dropped; inside quotes two double quotes give one and quoting goes on; 2n
// backslashes before a double quote give n backslashes and the quote toggles, 2n+1
// give n backslashes and a literal double quote; other backslashes stay as they are.
std::vector<std::string> Arguments(const std::string& commandLine);

}  // namespace CommandSplit
